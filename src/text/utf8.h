#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::text {

inline constexpr char32_t replacement_char = U'\uFFFD';

/// One scalar value decoded from the front of `bytes`; `len` is how many bytes it took.
/// An invalid or truncated sequence gives U+FFFD over its maximal invalid prefix (at least one byte).
struct Decoded {
    char32_t scalar;
    std::size_t len;
    bool valid;
};
[[nodiscard]] Decoded decode_one(std::string_view bytes);

/// True when no byte is 0x80 or above: such text reads the same as UTF-8 and as code page 437,
/// and ASCII case rules lower-case it completely.
[[nodiscard]] bool is_ascii(std::string_view bytes);

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

/// The bytes as text: every invalid sequence becomes U+FFFD.
[[nodiscard]] std::string decode_lossy(std::string_view bytes);

/// Number of Unicode scalar values, counting each invalid sequence as one.
[[nodiscard]] std::size_t count_scalars(std::string_view utf8);

void append_utf8(std::string& out, char32_t scalar);

}  // namespace kestrix::text
