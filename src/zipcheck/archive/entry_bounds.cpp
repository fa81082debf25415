#include "zipcheck/archive/entry_bounds.h"

#include "zipcheck/archive/entry_head.h"
#include "zipcheck/source/checked_math.h"

#include <algorithm>
#include <numeric>

namespace kestrix::zipcheck {

namespace {

// Local extras often carry a little more than the directory's (timestamps of their own).
constexpr std::uint64_t local_extra_room = 64;

}  // namespace

bool listed_in_file_order(const std::vector<ZipEntry>& entries) {
    return std::ranges::adjacent_find(entries, std::ranges::greater_equal{}, &ZipEntry::local_header_offset) ==
           entries.end();
}

std::vector<ByteRange> entry_pieces(const std::vector<ZipEntry>& entries) {
    std::vector<ByteRange> pieces;
    pieces.reserve(entries.size());
    for (const ZipEntry& e : entries) {
        const std::uint64_t header = local_header_len + e.name.size() + e.extra.size() + local_extra_room;
        // A stored entry's head is its first 4 bytes; a compressed one's, the decoder's first piece.
        const std::uint64_t head_len = static_cast<Method>(e.method) == Method::stored ? 4 : head_first_piece_len;
        const std::uint64_t head = std::min(head_len, e.compressed_size);
        pieces.push_back({e.local_header_offset, saturating_add(e.local_header_offset, header + head)});
    }
    return pieces;
}

std::vector<std::uint64_t> entry_bounds(const std::vector<ZipEntry>& entries, std::uint64_t directory_start) {
    // Nearly every archive lists its entries in the order they lie: each is bounded by the next.
    if (listed_in_file_order(entries)) {
        std::vector<std::uint64_t> bounds(entries.size());
        for (std::size_t i = 0; i + 1 < entries.size(); ++i) bounds[i] = entries[i + 1].local_header_offset;
        if (!entries.empty()) bounds.back() = directory_start;
        return bounds;
    }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, std::ranges::greater{},
                             [&](std::size_t i) { return entries[i].local_header_offset; });
    std::vector<std::uint64_t> bounds(entries.size());
    std::uint64_t bound = directory_start;
    for (const std::size_t i : order) {
        bounds[i] = bound;
        bound = entries[i].local_header_offset;
    }
    return bounds;
}

}  // namespace kestrix::zipcheck
