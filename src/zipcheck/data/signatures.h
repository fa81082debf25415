#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kestrix::zipcheck {

/// A foreign compression or archive format that the engine recognises but never unpacks.
struct OtherFormatSignature {
    std::string_view name;
    std::string_view magic;  // expected at offset 0
    bool needs_code_width = false;
};

// Tested in this order. Only the bytes listed are compared (for lzop the first 4 of its 9-byte magic).
inline constexpr std::array other_formats = {
    OtherFormatSignature{.name = "zstd", .magic = std::string_view("\x28\xb5\x2f\xfd", 4)},
    OtherFormatSignature{.name = "lz4", .magic = std::string_view("\x04\x22\x4d\x18", 4)},
    OtherFormatSignature{.name = "lzip", .magic = std::string_view("LZIP", 4)},
    OtherFormatSignature{.name = "compress (.Z)", .magic = std::string_view("\x1f\x9d", 2), .needs_code_width = true},
    OtherFormatSignature{.name = "lzop", .magic = std::string_view("\x89\x4c\x5a\x4f", 4)},
    OtherFormatSignature{.name = "lrzip", .magic = std::string_view("LRZI", 4)},
    OtherFormatSignature{.name = "rpm", .magic = std::string_view("\xed\xab\xee\xdb", 4)},
};

/// The name of the first foreign format whose signature starts `bytes`, or none.
[[nodiscard]] std::optional<std::string_view> match_other_format(std::span<const std::byte> bytes);

}  // namespace kestrix::zipcheck
