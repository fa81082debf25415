/*
 * Looks statuses up by name and reduces a run's rows to counts, from which the exit code follows.
 */
#include "report/status.h"

#include "report/row.h"

#include <algorithm>

namespace kestrix::report {

std::optional<Status> status_from_name(std::string_view name) {
    for (const auto& row : status_table)
        if (row.name == name) return row.status;
    return std::nullopt;
}

std::size_t StatusCounts::rows() const {
    std::size_t n = 0;
    for (const std::size_t c : by_status) n += c;
    return n;
}

StatusCounts count_statuses(std::span<const ResultRow> rows) {
    StatusCounts counts;
    for (const auto& row : rows) counts.add(row.status);
    return counts;
}

int exit_code_for(std::span<const ResultRow> rows) { return exit_code_for(count_statuses(rows)); }

int exit_code_for(const StatusCounts& counts) {
    if (counts.rows() == 0) return 4;
    // The first status present decides, not the highest code: with one suspicious and one
    // unreadable file the result is 1, not 3.
    for (Status s : severity_order)
        if (counts.of(s) != 0) return info(s).exit_code;
    return 0;
}

}  // namespace kestrix::report
