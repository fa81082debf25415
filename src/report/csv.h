#pragma once

#include "report/row.h"
#include "report/write_error.h"

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::report {

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
inline constexpr std::array<std::string_view, 4> csv_header = {"status", "file", "type", "size_bytes"};
inline constexpr std::array<std::string_view, 5> csv_header_with_details = {"status", "file", "type", "size_bytes",
                                                                           "details"};

/// Puts an apostrophe before text that a spreadsheet would take for a formula.
[[nodiscard]] std::string formula_guard(std::string_view field);

/// One record with its line feed; fields are quoted only where the delimiter, a quote, CR or LF require it.
[[nodiscard]] std::string csv_record(std::span<const std::string_view> fields, char delimiter);

/// The four fields of a row's record: code, guarded file, guarded type, size digits or empty;
/// with `details` a fifth, `csv_details_field`, guarded.
[[nodiscard]] std::string csv_row_record(const ResultRow& row, char delimiter, bool details = false);

/// A row's details as one field: one line per detail, "code TAB location TAB sentence", joined by
/// line feeds (no location or code holds a tab or a line break), and a last line
/// "... TAB TAB N more findings" for those the row left out. Empty for a row without details.
[[nodiscard]] std::string csv_details_field(const ResultRow& row);

/// Buffers records into 8 KiB and writes them to a stream it does not own.
class CsvWriter {
public:
    /// With `details` the records have the fifth column.
    explicit CsvWriter(std::FILE* out, char delimiter = ',', bool details = false)
        : out_(out), delimiter_(delimiter), details_(details) {
        buffer_.reserve(buffer_size);
    }
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;
    ~CsvWriter() { (void)flush(); }

    [[nodiscard]] WriteResult write_header();
    [[nodiscard]] WriteResult write_row(const ResultRow& row);
    /// The record `write_row` would write, for a caller that gathers records itself.
    [[nodiscard]] std::string record(const ResultRow& row) const { return csv_row_record(row, delimiter_, details_); }
    [[nodiscard]] WriteResult flush();

    static constexpr std::size_t buffer_size = 8192;

private:
    [[nodiscard]] WriteResult append(std::string_view record);

    std::FILE* out_;
    char delimiter_;
    bool details_;
    std::string buffer_;
};

/// Writes the byte order mark straight to the new report, then the header record, and flushes.
[[nodiscard]] WriteResult start_csv_report(std::FILE* out, CsvWriter& writer);

/// Writes one data record and flushes it, so an interrupted run keeps every row checked so far.
[[nodiscard]] WriteResult write_csv_row(CsvWriter& writer, const ResultRow& row);

}  // namespace kestrix::report
