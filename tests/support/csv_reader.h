#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {

/// Records as spreadsheets read them (RFC 4180): a quoted field may hold commas, doubled quotes
/// and line breaks. A byte order mark at the start is skipped.
[[nodiscard]] std::vector<std::vector<std::string>> parse_csv(std::string_view text);

}  // namespace kestrix::testing
