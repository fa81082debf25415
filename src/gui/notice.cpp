/*
 * Condenses a check's result into a notice, taking text and worst status from the same counts.
 */
#include "gui/notice.h"

#include "report/summary.h"

#include <algorithm>

namespace kestrix::gui {

std::optional<Notice> check_notice(const scan::ScanResult& result, std::chrono::nanoseconds ran) {
    if (ran < notice_after || result.cancelled) return std::nullopt;
    Notice notice{.title = "Check finished", .body = report::summary_line_of(result.counts, result.other_types),
                  .worst = std::nullopt};
    // The first status with a count wins, so `severity_order` must run worst first; all zeros
    // leave `worst` empty.
    for (report::Status status : report::severity_order) {
        if (result.counts.by_status[static_cast<std::size_t>(status)] > 0) {
            notice.worst = status;
            break;
        }
    }
    return notice;
}

}  // namespace kestrix::gui
