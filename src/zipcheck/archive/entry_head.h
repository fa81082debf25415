#pragma once

#include "zipcheck/data/budget.h"
#include "zipcheck/data/deflate_head.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <cstdint>
#include <optional>

namespace kestrix::zipcheck {

/// The first input piece zlib's head read takes; the quick head decodes from the same bytes.
inline constexpr std::size_t head_first_piece_len = 512;

/// A deflated entry's head as zlib's head read would give it.
struct QuickHead {
    bool refused = false;  // zlib's read fails: damaged data, a failed read or a stream cut short
    DeflateHead head;
};

/// Up to `limit` (at most 4) bytes of a deflated entry's content, from the piece zlib reads first,
/// counted on the budget as zlib counts them. None when only zlib, reading on, can tell: nothing
/// is counted then.
[[nodiscard]] std::optional<QuickHead> quick_deflated_head(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                                           std::uint64_t limit, CheckBudget& budget);

}  // namespace kestrix::zipcheck
