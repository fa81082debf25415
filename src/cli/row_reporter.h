#pragma once

#include "report/csv.h"
#include "report/row.h"
#include "report/write_error.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kestrix::cli {

/// Writes each row as it is checked: a CSV record when a report file is open, a text line otherwise.
/// Rows gather in memory and go out in one write when the run is about to wait for the next row
/// (`write_out`), when a good deal has gathered, and at least every `longest_hold` from a thread
/// of its own, so a reader sees every finished row while a slow file is checked.
/// The first write error is kept and silences every later row; the run itself goes on.
class RowReporter {
public:
    static constexpr std::chrono::milliseconds longest_hold{100};
    /// Past this many bytes the row that adds to them writes them out itself.
    static constexpr std::size_t largest_hold = 65'536;

    /// `out` takes the rows: the report file when `csv` is given, else the text report's stream.
    /// With `details`, each text line is followed by the row's detail lines.
    RowReporter(std::FILE* out, report::CsvWriter* csv, std::size_t label_column, bool details = false);
    RowReporter(const RowReporter&) = delete;
    RowReporter& operator=(const RowReporter&) = delete;
    /// Writes out what is held.
    ~RowReporter();

    /// Starts the CSV report (byte order mark and header); a failure becomes the report error.
    void start_csv();
    void report(const report::ResultRow& row);
    /// Writes out every row held so far; safe from any thread.
    void write_out();

    /// The first write error; call it once the rows are written out.
    [[nodiscard]] std::optional<report::WriteError> error() const;

private:
    void keep_first(report::WriteResult result);
    void write_out_locked();
    void hold_rows_at_most_briefly(std::stop_token stop);

    std::FILE* out_;
    report::CsvWriter* csv_;
    std::size_t label_column_;
    bool details_;

    mutable std::mutex mutex_;
    std::condition_variable_any held_;  // the writing thread waits here for rows
    std::string pending_;
    std::optional<report::WriteError> error_;
    std::jthread writer_;  // last: it starts once everything above exists
};

}  // namespace kestrix::cli
