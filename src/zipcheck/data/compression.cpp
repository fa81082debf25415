/*
 * Searches the table `compression_magics` in row order, by kind for a name or by leading bytes for
 * a kind.
 */
#include "zipcheck/data/compression.h"

#include "zipcheck/data/byte_text.h"

namespace kestrix::zipcheck {

std::string_view compression_name(CompressionKind kind) {
    for (const auto& row : compression_magics)
        if (row.kind == kind) return row.name;
    return {};
}

std::optional<CompressionKind> detect_compression(std::span<const std::byte> bytes) {
    for (const auto& row : compression_magics)
        if (starts_with(bytes, row.magic)) return row.kind;
    // Input cut inside a magic ends here too: `BZ` alone is not bzip2.
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
