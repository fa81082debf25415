/*
 * Takes one scan through the driver's two steps, collect and then run, and turns the outcome into
 * JSON for the page. The same cancel flag goes to both steps, and rows reach the sink while the
 * run is still going. The list's totals are put into the result only after the run, so a scan
 * cancelled between the steps has none.
 */
#include "gui/scan_task.h"

#include <algorithm>

namespace kestrix::gui {

std::expected<scan::ScanResult, std::string> run_scan_task(const report::Request& request,
                                                           const std::atomic<bool>& cancel,
                                                           const ScanDriver& driver, ProgressSink& sink,
                                                           bool keep_rows) {
    auto list = driver.collect(request, cancel);
    if (!list) return std::unexpected(list.error());
    if (cancel.load()) return scan::ScanResult{.rows = {}, .total = std::nullopt, .cancelled = true, .other_types = 0};

    const scan::RowCallback on_row = [&sink](std::size_t done, std::size_t total, const report::ResultRow& row) {
        sink.on_row(done, total, row);
    };
    scan::ScanResult result = driver.run(*list, on_row, cancel, keep_rows);
    // A cancelled run ends before its last row, which would have sent what still waits; rows that
    // are not kept reach the page through the events only.
    if (!keep_rows) sink.flush();
    // Counted from the list rather than from the rows, so it holds for a cancelled run and for one
    // that kept no rows.
    result.total = list->items.size();
    result.other_types = list->other_types;
    return result;
}

namespace {

report::Json result_json(const scan::ScanResult& result, std::size_t first_row) {
    report::Json rows = report::Json::array();
    for (std::size_t i = first_row; i < result.rows.size(); ++i) rows.push_back(report::to_json(result.rows[i]));
    return report::Json{{"rows", std::move(rows)},
                        {"total", result.total ? report::Json(*result.total) : report::Json(nullptr)},
                        {"cancelled", result.cancelled},
                        {"other_types", result.other_types}};
}

}  // namespace

report::Json to_json(const scan::ScanResult& result) { return result_json(result, 0); }

report::Json to_json(const scan::ScanResult& result, std::size_t rows_sent) {
    report::Json json = result_json(result, std::min(rows_sent, result.rows.size()));
    // With no rows kept the caller's count stands, as the clamp would turn 500 sent rows into 0.
    // With 5 rows held, a count of 8 is given as 5.
    json["rows_sent"] = result.rows.empty() ? rows_sent : std::min(rows_sent, result.rows.size());
    return json;
}

}  // namespace kestrix::gui
