#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrix::zipcheck {

/// True when `bytes` begins with the bytes of `prefix`; a shorter buffer never matches.
[[nodiscard]] inline bool starts_with(std::span<const std::byte> bytes, std::string_view prefix) {
    if (bytes.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char want, std::byte got) { return static_cast<std::byte>(want) == got; });
}

/// Printable ASCII, the only bytes a text line is made of.
[[nodiscard]] constexpr bool is_printable(std::byte b) { return b >= std::byte{0x20} && b <= std::byte{0x7e}; }

/// Printable ASCII or a line terminator byte.
[[nodiscard]] constexpr bool is_text_byte(std::byte b) {
    return is_printable(b) || b == std::byte{'\r'} || b == std::byte{'\n'};
}

[[nodiscard]] inline bool is_all_text(std::span<const std::byte> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), is_text_byte);
}

}  // namespace kestrix::zipcheck
