#include "zipcheck/archive/entry_head.h"

#include "zipcheck/source/checked_math.h"

#include <algorithm>
#include <array>

namespace kestrix::zipcheck {

std::optional<QuickHead> quick_deflated_head(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                             std::uint64_t limit, CheckBudget& budget) {
    if (limit == 0 || limit > deflate_head_max || static_cast<Method>(entry.method) != Method::deflate) return std::nullopt;
    const std::uint64_t end = std::min(saturating_add(data_offset, entry.compressed_size), src.len());
    const std::uint64_t rest = data_offset < end ? end - data_offset : 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(head_first_piece_len, rest));
    // In place where the source holds the bytes, else read as zlib would read its first piece,
    // meeting the same failure or cancel.
    std::array<std::byte, head_first_piece_len> copy;
    std::span<const std::byte> piece;
    if (n > 0) {
        if (const auto held = src.view(data_offset, n)) {
            piece = *held;
        } else {
            if (!src.read_exact_at(data_offset, std::span(copy).first(n))) return QuickHead{.refused = true};
            piece = std::span(copy).first(n);
        }
    }
    QuickHead quick{.head = decode_deflate_head(piece, static_cast<std::size_t>(limit))};
    switch (quick.head.end) {
        case HeadEnd::filled:
        case HeadEnd::stream_end: break;
        case HeadEnd::damaged: quick.refused = true; break;
        case HeadEnd::input_short:
            // With nothing left to read, zlib finds the stream cut short; else it reads on.
            if (n < rest) return std::nullopt;
            quick.refused = true;
            break;
    }
    budget.count_unpacked(quick.head.produced);
    return quick;
}

}  // namespace kestrix::zipcheck
