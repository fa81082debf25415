#pragma once

#include <string>
#include <string_view>

namespace kestrix::platform {

/// The list separator of the user's own locale, as the locale gives it; callers decide
/// whether it can serve as a field delimiter.
[[nodiscard]] std::string user_list_separator();

/// POSIX locales name no list separator. Where the decimal point is a comma, spreadsheets
/// separate list items with a semicolon; everywhere else with a comma.
[[nodiscard]] std::string list_separator_for_decimal_point(std::string_view decimal_point);

}  // namespace kestrix::platform
