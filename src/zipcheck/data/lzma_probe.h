#pragma once

#include "zipcheck/source/source.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::zipcheck {

inline constexpr std::string_view raw_lzma_name = "raw LZMA (.lzma)";

/// True when the first 14 bytes are a plausible raw LZMA header (the ".lzma" format has no magic).
[[nodiscard]] bool looks_like_lzma_header(std::span<const std::byte> bytes);

/// "raw LZMA (.lzma)" when a bounded trial decoding of the source shows structure; none; or an
/// error text when the trial could not grow its output.
[[nodiscard]] std::expected<std::optional<std::string_view>, std::string> probe_raw_lzma(
    Source& source, std::span<const std::byte> head);

}  // namespace kestrix::zipcheck
