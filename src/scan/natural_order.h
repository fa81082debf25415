#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace kestrix::scan {

/// The order of file lists (the page sorts the same way): case-insensitive, digit runs by
/// their value, everything else by code point; texts equal that way fall back to their bytes.
/// Both texts are valid UTF-8 (display texts always are).
[[nodiscard]] std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

/// Appends the sort key of `text`: keys compare byte by byte as their texts do by `natural_cmp`
/// before its final fall-back to the texts themselves. Sorting builds each key once instead of
/// lower-casing and splitting both texts at every comparison.
void append_natural_key(std::string& out, std::string_view text);

}  // namespace kestrix::scan
