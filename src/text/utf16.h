#pragma once

#include <string>
#include <string_view>

namespace kestrix::text {

/// UTF-8 to UTF-16; every invalid sequence becomes U+FFFD first.
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view utf8);

/// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view utf16);

/// UTF-16 that may not be valid Unicode (a Windows file name, an argument) as bytes, without loss:
/// well-formed text becomes plain UTF-8 and an unpaired surrogate its own three-byte form, so
/// `wide_from_bytes` gives back the very same units and `decode_lossy` shows the surrogate as
/// U+FFFD.
[[nodiscard]] std::string bytes_from_wide(std::u16string_view wide);

/// The inverse of `bytes_from_wide`. Bytes that it cannot have made become U+FFFD.
[[nodiscard]] std::u16string wide_from_bytes(std::string_view bytes);

}  // namespace kestrix::text
