#include "gui/progress.h"

namespace kestrix::gui {

report::Json progress_json(std::size_t done, std::size_t total, const std::vector<report::ResultRow>& rows) {
    report::Json list = report::Json::array();
    for (const auto& row : rows) list.push_back(report::to_json(row));
    return report::Json{{"done", done}, {"total", total}, {"rows", std::move(list)}};
}

void ProgressSink::on_row(std::size_t done, std::size_t total, const report::ResultRow& row) {
    pending_.push_back(row);
    const auto now = clock_();
    if (done != total && last_sent_ && now - *last_sent_ < progress_interval) return;

    last_sent_ = now;
    std::vector<report::ResultRow> batch;
    batch.swap(pending_);
    sent_ += batch.size();
    send_(progress_json(done, total, batch));
}

}  // namespace kestrix::gui
