#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kestrix::zipcheck {

/// The compression formats the engine unpacks.
enum class CompressionKind { gzip, bzip2, xz };

struct CompressionMagic {
    CompressionKind kind;
    std::string_view name;
    std::string_view magic;
};

// Tested in this order; only these bytes are compared (not the gzip method, not the bzip2 block size).
inline constexpr std::array compression_magics = {
    CompressionMagic{CompressionKind::gzip, "gzip", std::string_view("\x1f\x8b", 2)},
    CompressionMagic{CompressionKind::bzip2, "bzip2", std::string_view("BZh", 3)},
    CompressionMagic{CompressionKind::xz, "xz", std::string_view("\xfd" "7zXZ\x00", 6)},
};
static_assert(compression_magics.size() == 3, "one row per CompressionKind");

/// The kind's name, as it appears in the list of removed layers.
[[nodiscard]] std::string_view compression_name(CompressionKind kind);

/// The kind whose magic starts `bytes`, or none.
[[nodiscard]] std::optional<CompressionKind> detect_compression(std::span<const std::byte> bytes);

}  // namespace kestrix::zipcheck
