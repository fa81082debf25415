#pragma once

#include "report/csv.h"
#include "report/row.h"
#include "report/write_error.h"

#include <cstddef>
#include <cstdio>
#include <optional>

namespace kestrix::cli {

/// Writes each row the moment it is checked: a CSV record when a report file is open, a text line otherwise.
/// The first write error is kept and silences every later row; the run itself goes on.
class RowReporter {
public:
    /// With `details`, each text line is followed by the row's detail lines.
    RowReporter(std::FILE* text_out, report::CsvWriter* csv, std::size_t label_column, bool details = false)
        : text_out_(text_out), csv_(csv), label_column_(label_column), details_(details) {}

    /// Starts the CSV report (byte order mark and header); a failure becomes the report error.
    void start_csv(std::FILE* report_file);
    /// `shown`: the row's name as a terminal shows it, when it differs from `row.file`.
    void report(const report::ResultRow& row, std::string_view shown = {});

    [[nodiscard]] const std::optional<report::WriteError>& error() const { return error_; }

private:
    void keep_first(report::WriteResult result);

    std::FILE* text_out_;
    report::CsvWriter* csv_;
    std::size_t label_column_;
    bool details_;
    std::optional<report::WriteError> error_;
};

}  // namespace kestrix::cli
