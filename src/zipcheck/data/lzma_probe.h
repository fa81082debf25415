#pragma once

#include "zipcheck/data/data_error.h"
#include "zipcheck/source/source.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

namespace kestrix::zipcheck {

/// True when the first 14 bytes are a plausible raw LZMA header (the ".lzma" format has no magic).
[[nodiscard]] bool looks_like_lzma_header(std::span<const std::byte> bytes);

/// True when a bounded trial decoding of the source as raw LZMA shows structure; `out_of_memory`
/// when the trial could not grow its output.
[[nodiscard]] std::expected<bool, DataError> probe_raw_lzma(Source& source, std::span<const std::byte> head);

}  // namespace kestrix::zipcheck
