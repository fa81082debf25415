/*
 * Turns rows into text in one shared buffer and writes that buffer to the target from whichever
 * thread gets to it first. One mutex guards the buffer, the format writers and the kept error, so
 * rows stay whole and in the order they were added. The opening part bypasses the buffer, so it
 * has to be written before any row is reported; the closing part empties the buffer first and so
 * follows the last row.
 */
#include "cli/row_reporter.h"

#include "report/jsonl.h"
#include "report/text_report.h"

namespace kestrix::cli {

using report::Format;

RowReporter::RowReporter(ReportTarget target, std::optional<report::SarifRun> sarif) : target_(target) {
    if (target_.format == Format::csv) csv_.emplace(target_.out, ',', target_.details);
    if (target_.format == Format::sarif) sarif_.emplace(target_.out, sarif ? std::move(*sarif) : report::SarifRun{});
    pending_.reserve(largest_hold);
    writer_ = std::thread([this] { hold_rows_at_most_briefly(); });
}

RowReporter::~RowReporter() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so the writing thread cannot test the flag, miss the change and
        // then sleep through the notification.
        stopping_ = true;
    }
    held_.notify_all();
    writer_.join();
    // The thread may return with rows still held, so they are written here, after the join.
    write_out();
}

void RowReporter::keep_first(report::WriteResult result) {
    if (!result && !error_) error_ = std::move(result.error());
}

void RowReporter::start() {
    const std::lock_guard lock(mutex_);
    if (error_) return;
    if (csv_) keep_first(report::start_csv_report(target_.out, *csv_));
    if (sarif_) keep_first(sarif_->start());
}

void RowReporter::report(const report::ResultRow& row, const std::optional<std::string>& name_bytes,
                         std::string_view shown) {
    bool first_held = false;
    {
        const std::lock_guard lock(mutex_);
        if (error_) return;
        first_held = pending_.empty();
        switch (target_.format) {
            case Format::text:
                pending_ += report::text_row(row, target_.label_column, shown);
                if (target_.details) pending_ += report::text_details(row);
                break;
            case Format::csv: pending_ += csv_->record(row); break;
            case Format::jsonl: pending_ += report::jsonl_file_record(row, name_bytes); break;
            case Format::sarif: pending_ += sarif_->row_text(row); break;
        }
        if (pending_.size() >= largest_hold) write_out_locked();
    }
    // The writing thread sleeps while nothing is held; the first row held starts its clock.
    if (first_held) held_.notify_one();
}

void RowReporter::write_out() {
    const std::lock_guard lock(mutex_);
    write_out_locked();
}

// The caller must hold the mutex. The buffer is emptied even when the write fails, so no row is
// tried twice.
void RowReporter::write_out_locked() {
    if (pending_.empty()) return;
    if (!error_) {
        keep_first(report::write_all(target_.out, pending_));
        if (!error_) keep_first(report::flush(target_.out));
    }
    pending_.clear();
}

void RowReporter::finish(const report::StatusCounts& counts, std::uint64_t other_types, int exit_code,
                         std::string_view exit_meaning) {
    const std::lock_guard lock(mutex_);
    write_out_locked();
    if (error_) return;
    if (target_.format == Format::jsonl)
        keep_first(report::write_jsonl_record(target_.out, report::jsonl_summary_record_of(counts, other_types, exit_code)));
    if (sarif_) keep_first(sarif_->finish(exit_code, exit_meaning));
}

std::optional<report::WriteError> RowReporter::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

// The first wait has no time limit and the second ends after 100 ms or on stopping; both release
// the mutex, so rows can still be added. Rows at 0, 30 and 80 ms go out together at about 100 ms,
// unless another caller has written them by then, in which case the write finds nothing to do.
void RowReporter::hold_rows_at_most_briefly() {
    std::unique_lock lock(mutex_);
    for (;;) {
        held_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        // Rows that come within the interval go out with the first of them.
        held_.wait_for(lock, longest_hold, [this] { return stopping_; });
        write_out_locked();
    }
}

}  // namespace kestrix::cli
