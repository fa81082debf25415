#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <cstdint>
#include <expected>
#include <functional>

namespace kestrix::zipcheck {

// Large windows keep a whole-file search to few reads, which bypass the block cache; the three
// extra bytes let a signature straddle two windows without being counted twice.
inline constexpr std::uint64_t search_window_step = 8'388'608;
inline constexpr std::uint64_t search_window_len = search_window_step + 3;

enum class SearchStep { next, stop };

/// Calls `on_match` with each offset of `sig`, ascending, until it answers stop.
/// A failed window read ends the search with that error.
[[nodiscard]] std::expected<void, ReadError> for_each_signature(
    Source& src, const Signature& sig, const std::function<SearchStep(std::uint64_t offset)>& on_match);

}  // namespace kestrix::zipcheck
