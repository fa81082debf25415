#include "gui/progress.h"

#include "report/json.h"

namespace kestrix::gui {

void ProgressSink::on_row(std::size_t done, std::size_t total, const report::ResultRow& row) {
    if (send_packed_) {
        packed_rows_.add(row);
    } else {
        if (pending_rows_ > 0) pending_ += ',';
        // Texts from the file system need not be valid UTF-8; the page gets U+FFFD instead of nothing.
        pending_ += report::to_json(row).dump(-1, ' ', false, report::Json::error_handler_t::replace);
    }
    ++pending_rows_;
    done_ = done;
    total_ = total;
    const auto now = clock_();
    const bool due = done == total || !last_sent_ || now - *last_sent_ >= progress_interval ||
                     pending_rows_ >= progress_batch_rows;
    if (!due) return;
    last_sent_ = now;
    send_pending();
}

void ProgressSink::flush() {
    if (pending_rows_ > 0) send_pending();
}

void ProgressSink::send_pending() {
    std::string payload = "{\"done\":" + std::to_string(done_) + ",\"total\":" + std::to_string(total_) + ",";
    sent_ += pending_rows_;
    pending_rows_ = 0;
    if (send_packed_) {
        payload += packed_rows_.members_but_records();
        payload += '}';
        std::string records = packed_rows_.records();
        packed_rows_.clear();
        send_packed_(std::move(payload), std::move(records));
        return;
    }
    payload += "\"rows\":[";
    payload += pending_;
    payload += "]}";
    pending_.clear();
    // A large batch's room goes with it rather than waiting, unused, for the next one.
    if (pending_.capacity() > 64 * 1024) pending_.shrink_to_fit();
    send_(std::move(payload));
}

}  // namespace kestrix::gui
