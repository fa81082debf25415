#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace kestrix::scan {

/// The order of file lists (the page sorts the same way): case-insensitive, digit runs by
/// their value, everything else by code point; texts equal that way fall back to their bytes.
/// Both texts are valid UTF-8 (display texts always are).
[[nodiscard]] std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

/// A text prepared for many comparisons: the bytes of `sortable` compare in natural order,
/// so sorting lower-cases and splits each text once instead of at every step.
struct NaturalKey {
    std::string sortable;
    std::string_view text;  // must outlive the key
};
[[nodiscard]] NaturalKey natural_key(std::string_view text);
[[nodiscard]] std::strong_ordering natural_cmp(const NaturalKey& a, const NaturalKey& b);

}  // namespace kestrix::scan
