#include "gui/notice.h"

#include "report/row.h"
#include "report/summary.h"

#include <algorithm>
#include <vector>

namespace kestrix::gui {

std::optional<Notice> check_notice(const report::Json& scan_result, std::chrono::nanoseconds ran,
                                   bool window_focused) {
    if (window_focused || ran < notice_after || !scan_result.is_object()) return std::nullopt;
    const auto cancelled = scan_result.find("cancelled");
    if (cancelled == scan_result.end() || !cancelled->is_boolean() || cancelled->get<bool>()) return std::nullopt;

    std::vector<report::ResultRow> rows;
    if (const auto found = scan_result.find("rows"); found != scan_result.end() && found->is_array()) {
        rows.reserve(found->size());
        for (const auto& value : *found)
            if (auto row = report::row_from_json(value)) rows.push_back(std::move(*row));
    }
    std::uint64_t other_types = 0;
    if (const auto found = scan_result.find("other_types"); found != scan_result.end() && found->is_number_unsigned())
        other_types = found->get<std::uint64_t>();

    Notice notice{.title = "Check finished", .body = report::summary_line(rows, other_types), .worst = std::nullopt};
    for (report::Status status : report::severity_order) {
        if (std::ranges::any_of(rows, [status](const auto& row) { return row.status == status; })) {
            notice.worst = status;
            break;
        }
    }
    return notice;
}

}  // namespace kestrix::gui
