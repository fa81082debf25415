#pragma once

#include "report/csv.h"
#include "report/format.h"
#include "report/row.h"
#include "report/sarif.h"
#include "report/write_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::cli {

/// Where and how the rows of a run are written.
struct ReportTarget {
    report::Format format = report::Format::text;
    std::FILE* out = nullptr;  // stdout, or the report file; not owned
    std::size_t label_column = 2;
    bool details = false;  // text and CSV: the findings under each line or in a fifth column
};

/// Writes each row the moment it is checked, in the target's format.
/// The first write error is kept and silences every later row; the run itself goes on.
class RowReporter {
public:
    /// `sarif` describes the run for a SARIF report and is ignored for the other formats.
    explicit RowReporter(ReportTarget target, std::optional<report::SarifRun> sarif = {});

    /// What comes before the first row: the CSV byte order mark and header, the SARIF log's head.
    void start();
    /// `name_bytes`: the name's own bytes where they are no valid text (JSON Lines carries them).
    /// `shown`: the name as a terminal shows the text report, when it differs from `row.file`.
    void report(const report::ResultRow& row, const std::optional<std::string>& name_bytes = {},
                std::string_view shown = {});
    /// What comes after the last row: the JSON Lines summary, the end of the SARIF log.
    void finish(std::span<const report::ResultRow> rows, std::uint64_t other_types, int exit_code,
                std::string_view exit_meaning);

    [[nodiscard]] const std::optional<report::WriteError>& error() const { return error_; }

private:
    void keep_first(report::WriteResult result);

    ReportTarget target_;
    std::optional<report::CsvWriter> csv_;
    std::optional<report::SarifWriter> sarif_;
    std::optional<report::WriteError> error_;
};

}  // namespace kestrix::cli
