#pragma once

#include <string>
#include <string_view>

namespace kestrix::scan {

/// Full Unicode lower-casing, as code points; the comparisons of discovery ignore case this way.
[[nodiscard]] std::u32string lower_scalars(std::string_view utf8);

/// The simple upper-case form of one code point, or the code point itself when it has none
/// of a single code point.
[[nodiscard]] char32_t upper_scalar(char32_t c);

[[nodiscard]] std::u32string to_scalars(std::string_view utf8);
[[nodiscard]] std::string to_utf8(std::u32string_view scalars);

}  // namespace kestrix::scan
