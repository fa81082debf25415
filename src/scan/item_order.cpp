#include "scan/item_order.h"

#include "scan/natural_order.h"
#include "scan/path_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix::scan {

namespace {

// Sixteen bytes: a list of millions holds one per item while it sorts.
struct Keyed {
    const char* key_at;
    std::uint32_t key_len;
    std::uint32_t index;

    [[nodiscard]] std::string_view key() const { return {key_at, key_len}; }
};

// The folder part of a display, separator included; empty for a name at the top.
std::string_view folder_part(std::string_view display) {
    const auto cut = display.rfind(display_separator);
    return cut == std::string_view::npos ? std::string_view() : display.substr(0, cut + 1);
}

// Keys are built once, all of them in one buffer, rather than at every comparison. Items come
// folder by folder, and a separator ends every digit run and stops every case rule that looks
// at neighbouring letters, so an item's key is its folder's key followed by its name's: the
// folder's is copied from the item before when both lie in the same (ASCII) folder.
std::string build_keys(const FoundItems& items, std::vector<std::size_t>& ends) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < items.size(); ++i) bytes += items.display(i).size();
    std::string keys;
    // A digit run grows by its marker and length; a little room spares most reallocations.
    keys.reserve(bytes + bytes / 4);
    ends.reserve(items.size());
    std::string_view last_folder;  // of the item before, when its key was built in two parts
    std::string last_folder_key;   // and that folder's key
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view display = items.display(i);
        const std::string_view folder = folder_part(display);
        const std::size_t begin = keys.size();
        if (!folder.empty() && folder == last_folder) {
            keys.append(last_folder_key);
        } else if (text::is_ascii(folder)) {
            append_natural_key(keys, folder);
        } else {
            // Only ASCII folders are split off; any other text is keyed as a whole.
            append_natural_key(keys, display);
            ends.push_back(keys.size());
            last_folder = {};
            continue;
        }
        if (folder != last_folder) {
            last_folder = folder;
            last_folder_key.assign(keys, begin);
        }
        append_natural_key(keys, display.substr(folder.size()));
        ends.push_back(keys.size());
    }
    return keys;
}

// The byte of a key at `depth`, or -1 past its end, so that a shorter key sorts first.
int byte_at(const Keyed& k, std::size_t depth) {
    return depth < k.key().size() ? static_cast<unsigned char>(k.key()[depth]) : -1;
}

// Items whose keys are equal keep to `natural_cmp`'s last rule, their displays as they are, and
// then to their places in the list, which makes the order the one a stable sort gives.
struct TieBreak {
    const FoundItems& items;

    bool operator()(const Keyed& a, const Keyed& b) const {
        if (const int c = items.display(a.index).compare(items.display(b.index)); c != 0)
            return c < 0;
        return a.index < b.index;
    }
};

constexpr std::size_t small_range = 16;

// How many bytes two texts have in common at their start, eight at a time where the order of
// bytes in a word allows it.
std::size_t common_prefix(std::string_view a, std::string_view b, std::size_t most) {
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= most) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a.data() + n, 8);
            std::memcpy(&y, b.data() + n, 8);
            if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            n += 8;
        }
    }
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

// How many bytes from `depth` on every key of the range has in common.
std::size_t shared_from(std::span<const Keyed> keys, std::size_t depth) {
    const std::string_view first = keys.front().key().substr(std::min(depth, keys.front().key().size()));
    std::size_t shared = first.size();
    for (const Keyed& k : keys.subspan(1)) {
        const std::string_view rest = k.key().substr(std::min(depth, k.key().size()));
        shared = common_prefix(first, rest, std::min(shared, rest.size()));
        if (shared == 0) break;
    }
    return shared;
}

// Three-way radix quicksort (Bentley and Sedgewick): partitions by the byte at `depth`, so that
// a prefix many keys share (their folders) is read once per key rather than at every comparison.
// The largest part is walked on in the loop and the others recursed into, which keeps the
// recursion below log2 of the count; a small range, or one that has split badly too often,
// goes to a comparison sort from `depth` on.
void radix_sort(std::span<Keyed> keys, std::size_t depth, int budget, const TieBreak& tie) {
    while (keys.size() > small_range && budget-- > 0) {
        const int a = byte_at(keys.front(), depth);
        const int b = byte_at(keys[keys.size() / 2], depth);
        const int c = byte_at(keys.back(), depth);
        if (a == b && b == c && a >= 0) {
            // Most likely every key here goes on alike for a while (the names of one folder):
            // step over that stretch at once rather than one partition per byte.
            if (const std::size_t shared = shared_from(keys, depth); shared > 0) {
                depth += shared;
                continue;
            }
        }
        const int pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        // [0, lt) below the pivot, [lt, i) equal, (gt, end) above.
        std::size_t lt = 0;
        std::size_t i = 0;
        std::size_t gt = keys.size();
        while (i < gt) {
            const int v = byte_at(keys[i], depth);
            if (v < pivot) {
                std::swap(keys[lt++], keys[i++]);
            } else if (v > pivot) {
                std::swap(keys[i], keys[--gt]);
            } else {
                ++i;
            }
        }
        const auto below = keys.subspan(0, lt);
        const auto equal = keys.subspan(lt, gt - lt);
        const auto above = keys.subspan(gt);
        if (pivot < 0) {
            // These keys all ended here: they are equal.
            std::ranges::sort(equal, tie);
            if (below.size() >= above.size()) {
                radix_sort(above, depth, budget, tie);
                keys = below;
            } else {
                radix_sort(below, depth, budget, tie);
                keys = above;
            }
            continue;
        }
        std::span<Keyed> parts[] = {below, equal, above};
        std::size_t depths[] = {depth, depth + 1, depth};
        std::size_t largest = 0;
        for (std::size_t p = 1; p < 3; ++p)
            if (parts[p].size() > parts[largest].size()) largest = p;
        for (std::size_t p = 0; p < 3; ++p)
            if (p != largest) radix_sort(parts[p], depths[p], budget, tie);
        keys = parts[largest];
        depth = depths[largest];
    }
    std::ranges::sort(keys, [&](const Keyed& x, const Keyed& y) {
        const std::string_view xs = x.key().substr(std::min(depth, x.key().size()));
        const std::string_view ys = y.key().substr(std::min(depth, y.key().size()));
        if (const int c = xs.compare(ys); c != 0) return c < 0;
        return tie(x, y);
    });
}

// The positions of the items in their sorted order.
std::vector<std::size_t> display_order(const FoundItems& items) {
    std::vector<std::size_t> ends;
    const std::string keys = build_keys(items, ends);
    std::vector<Keyed> keyed;
    keyed.reserve(ends.size());
    std::size_t begin = 0;
    // Lists and keys are far below four thousand million items and bytes per key.
    for (std::size_t i = 0; i < ends.size(); ++i) {
        keyed.push_back({.key_at = keys.data() + begin,
                         .key_len = static_cast<std::uint32_t>(ends[i] - begin),
                         .index = static_cast<std::uint32_t>(i)});
        begin = ends[i];
    }
    std::vector<std::size_t>().swap(ends);  // not needed while the keys sort
    // Enough rounds for any list that splits reasonably; past them the comparison sort's own
    // guarantee holds.
    constexpr int budget = 256;
    radix_sort(keyed, 0, budget, TieBreak{.items = items});
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const Keyed& k : keyed) order.push_back(k.index);
    return order;
}

}  // namespace

void append_sorted(FoundItems& items, ItemList& out) {
    const std::vector<std::size_t> order = display_order(items);
    if (out.empty()) {
        // The usual case: the bytes stay where they are, and only the records are put in order.
        out = std::move(items);
        out.reorder(order);
    } else {
        out.append_in_order(items, order);
    }
    items.clear();
}

}  // namespace kestrix::scan
