#include "zipcheck/data/signatures.h"

#include "zipcheck/data/byte_text.h"

namespace kestrix::zipcheck {

namespace {

// The third byte of a compress (.Z) header holds the largest code width in its low five bits,
// which the format allows from 9 to 16; bits 0x60 are unused and must be clear.
bool has_valid_code_width(std::span<const std::byte> bytes) {
    if (bytes.size() < 3) return false;
    const auto flags = std::to_integer<unsigned>(bytes[2]);
    const unsigned width = flags & 0x1f;
    return (flags & 0x60) == 0 && width >= 9 && width <= 16;
}

}  // namespace

std::optional<std::string_view> match_other_format(std::span<const std::byte> bytes) {
    for (const auto& row : other_formats) {
        if (!starts_with(bytes, row.magic)) continue;
        if (row.needs_code_width && !has_valid_code_width(bytes)) return std::nullopt;
        return row.name;
    }
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
