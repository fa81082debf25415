#pragma once

#include "report/csv.h"
#include "report/format.h"
#include "report/row.h"
#include "report/sarif.h"
#include "report/status.h"
#include "report/write_error.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kestrix::cli {

/// Where and how the rows of a run are written.
struct ReportTarget {
    report::Format format = report::Format::text;
    std::FILE* out = nullptr;  // stdout, or the report file; not owned
    std::size_t label_column = 2;
    bool details = false;  // text and CSV: the findings under each line or in a fifth column
};

/// Writes each row as it is checked, in the target's format. Rows gather in memory and go out
/// in one write when the run is about to wait for the next row (`write_out`), when a good deal
/// has gathered, and at least every `longest_hold` from a thread of its own, so a reader sees
/// every finished row while a slow file is checked.
/// The first write error is kept and silences every later row; the run itself goes on.
class RowReporter {
public:
    static constexpr std::chrono::milliseconds longest_hold{100};
    /// Past this many bytes the row that adds to them writes them out itself.
    static constexpr std::size_t largest_hold = 65'536;

    /// `sarif` describes the run for a SARIF report and is ignored for the other formats.
    explicit RowReporter(ReportTarget target, std::optional<report::SarifRun> sarif = {});
    RowReporter(const RowReporter&) = delete;
    RowReporter& operator=(const RowReporter&) = delete;
    /// Writes out what is held.
    ~RowReporter();

    /// What comes before the first row: the CSV byte order mark and header, the SARIF log's head.
    void start();
    /// `name_bytes`: the name's own bytes where they are no valid text (JSON Lines carries them).
    /// `shown`: the name as a terminal shows the text report, when it differs from `row.file`.
    void report(const report::ResultRow& row, const std::optional<std::string>& name_bytes = {},
                std::string_view shown = {});
    /// Writes out every row held so far; safe from any thread.
    void write_out();
    /// What comes after the last row: the JSON Lines summary, the end of the SARIF log.
    void finish(const report::StatusCounts& counts, std::uint64_t other_types, int exit_code,
                std::string_view exit_meaning);

    /// The first write error; call it once the rows are written out.
    [[nodiscard]] std::optional<report::WriteError> error() const;

private:
    void keep_first(report::WriteResult result);
    void write_out_locked();
    void hold_rows_at_most_briefly();

    ReportTarget target_;
    std::optional<report::CsvWriter> csv_;
    std::optional<report::SarifWriter> sarif_;

    mutable std::mutex mutex_;
    std::condition_variable held_;  // the writing thread waits here for rows
    std::string pending_;
    std::optional<report::WriteError> error_;
    bool stopping_ = false;
    std::thread writer_;  // last: it starts once everything above exists
};

}  // namespace kestrix::cli
