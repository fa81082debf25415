#pragma once

#include "report/row.h"

#include <cstdint>
#include <span>
#include <string>

namespace kestrix::report {

/// "12 files: 9 security check passed, 1 potential risk detected, 2 check not possible (3 files of other types)"
[[nodiscard]] std::string summary_line(std::span<const ResultRow> rows, std::uint64_t other_types);
[[nodiscard]] std::string summary_line_of(const StatusCounts& counts, std::uint64_t other_types);

}  // namespace kestrix::report
