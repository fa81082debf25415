#include "gui/notice.h"

#include "report/summary.h"

#include <algorithm>

namespace kestrix::gui {

std::optional<Notice> check_notice(const scan::ScanResult& result, std::chrono::nanoseconds ran) {
    if (ran < notice_after || result.cancelled) return std::nullopt;
    Notice notice{.title = "Check finished", .body = report::summary_line(result.rows, result.other_types),
                  .worst = std::nullopt};
    for (report::Status status : report::severity_order) {
        if (std::ranges::any_of(result.rows, [status](const auto& row) { return row.status == status; })) {
            notice.worst = status;
            break;
        }
    }
    return notice;
}

}  // namespace kestrix::gui
