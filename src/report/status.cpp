#include "report/status.h"

#include "report/row.h"

#include <algorithm>

namespace kestrix::report {

std::optional<Status> status_from_name(std::string_view name) {
    for (const auto& row : status_table)
        if (row.name == name) return row.status;
    return std::nullopt;
}

int exit_code_for(std::span<const ResultRow> rows) {
    if (rows.empty()) return 4;
    const auto has = [&](Status s) {
        return std::ranges::any_of(rows, [s](const ResultRow& r) { return r.status == s; });
    };
    for (Status s : severity_order)
        if (has(s)) return info(s).exit_code;
    return 0;
}

}  // namespace kestrix::report
