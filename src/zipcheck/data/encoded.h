#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kestrix::zipcheck {

/// One line of printable text: `len` printable bytes, then a terminator; `next` is where the next line starts.
struct TextLine {
    std::size_t len;
    std::size_t next;

    bool operator==(const TextLine&) const = default;
};

/// Begin lines are looked for only among the lines that start before this offset.
inline constexpr std::size_t begin_line_search_len = 131'072;

/// The complete line at `start`, or none when the bytes from there do not begin with one.
[[nodiscard]] std::optional<TextLine> next_text_line(std::span<const std::byte> bytes, std::size_t start);

/// "uuencode" or "base64" when the text holds a block of that kind after its begin line; else none.
[[nodiscard]] std::optional<std::string_view> find_encoded_payload(std::span<const std::byte> bytes);

}  // namespace kestrix::zipcheck
