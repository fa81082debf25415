#include "zipcheck/archive/entry_bounds.h"

#include <algorithm>
#include <numeric>

namespace kestrix::zipcheck {

std::vector<std::uint64_t> entry_bounds(const std::vector<ZipEntry>& entries, std::uint64_t directory_start) {
    // Nearly every archive lists its entries in the order they lie: each is bounded by the next.
    const bool ascending = std::ranges::adjacent_find(entries, std::ranges::greater_equal{}, &ZipEntry::local_header_offset) ==
                           entries.end();
    if (ascending) {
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
