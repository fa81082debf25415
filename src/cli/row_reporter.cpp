#include "cli/row_reporter.h"

#include "report/text_report.h"

namespace kestrix::cli {

RowReporter::RowReporter(std::FILE* out, report::CsvWriter* csv, std::size_t label_column, bool details)
    : out_(out), csv_(csv), label_column_(label_column), details_(details) {
    pending_.reserve(largest_hold);
    writer_ = std::jthread([this](std::stop_token stop) { hold_rows_at_most_briefly(std::move(stop)); });
}

RowReporter::~RowReporter() {
    writer_.request_stop();
    writer_ = {};  // joins
    write_out();
}

void RowReporter::keep_first(report::WriteResult result) {
    if (!result && !error_) error_ = std::move(result.error());
}

void RowReporter::start_csv() {
    const std::lock_guard lock(mutex_);
    if (error_ || csv_ == nullptr) return;
    keep_first(report::start_csv_report(out_, *csv_));
}

void RowReporter::report(const report::ResultRow& row) {
    bool first_held = false;
    {
        const std::lock_guard lock(mutex_);
        if (error_) return;
        first_held = pending_.empty();
        if (csv_ != nullptr) {
            pending_ += csv_->record(row);
        } else {
            pending_ += report::text_row(row, label_column_);
            if (details_) pending_ += report::text_details(row);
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

void RowReporter::write_out_locked() {
    if (pending_.empty()) return;
    if (!error_) {
        keep_first(report::write_all(out_, pending_));
        if (!error_) keep_first(report::flush(out_));
    }
    pending_.clear();
}

std::optional<report::WriteError> RowReporter::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

void RowReporter::hold_rows_at_most_briefly(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        held_.wait(lock, stop, [this] { return !pending_.empty(); });
        if (stop.stop_requested()) return;
        // Rows that come within the interval go out with the first of them.
        held_.wait_for(lock, stop, longest_hold, [] { return false; });
        write_out_locked();
    }
}

}  // namespace kestrix::cli
