#pragma once

#include <string>
#include <string_view>

namespace kestrix::text {

/// Full Unicode case mapping with the root locale ("ß" upper-cases to "SS").
/// The input is UTF-8; invalid sequences become U+FFFD first.
[[nodiscard]] std::string to_upper(std::string_view utf8);
[[nodiscard]] std::string to_lower(std::string_view utf8);

/// ASCII-only lower-casing, for comparisons that the rules define on ASCII letters.
[[nodiscard]] constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
[[nodiscard]] std::string ascii_lower(std::string_view s);
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace kestrix::text
