#include "zipcheck/data/lzma_probe.h"

namespace kestrix::zipcheck {

bool looks_like_lzma_header(std::span<const std::byte>) { return false; }

std::expected<std::optional<std::string_view>, std::string> probe_raw_lzma(Source&, std::span<const std::byte>) {
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
