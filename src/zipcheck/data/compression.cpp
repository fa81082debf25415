#include "zipcheck/data/compression.h"

#include "zipcheck/data/byte_text.h"

namespace kestrix::zipcheck {

std::string_view compression_name(CompressionKind kind) {
    switch (kind) {
        case CompressionKind::gzip: return "gzip";
        case CompressionKind::bzip2: return "bzip2";
        case CompressionKind::xz: return "xz";
    }
    return {};
}

std::optional<CompressionKind> detect_compression(std::span<const std::byte> bytes) {
    for (const auto& row : compression_magics)
        if (starts_with(bytes, row.magic)) return row.kind;
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
