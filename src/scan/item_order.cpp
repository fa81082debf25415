#include "scan/item_order.h"

#include "platform/processors.h"
#include "scan/natural_order.h"
#include "scan/path_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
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
// folder's is copied from the item before when both lie in the same (ASCII) folder. Builds the
// keys of the items from `first` to before `last`, with where each ends.
void build_keys(const FoundItems& items, std::size_t first, std::size_t last, std::string& keys,
                std::vector<std::size_t>& ends) {
    std::string_view last_folder;  // of the item before, when its key was built in two parts
    std::string last_folder_key;   // and that folder's key
    for (std::size_t i = first; i < last; ++i) {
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
}

// Room for the keys of the items from `first` to before `last`, taken on the caller's thread:
// memory that a helper thread takes stays with that thread's heap after the sort, and a
// million items' keys are tens of megabytes.
void make_room(const FoundItems& items, std::size_t first, std::size_t last, std::string& keys,
               std::vector<std::size_t>& ends) {
    std::size_t bytes = 0;
    for (std::size_t i = first; i < last; ++i) bytes += items.display(i).size();
    // A digit run grows by its marker and length; a little room spares most reallocations.
    keys.reserve(bytes + bytes / 4);
    ends.reserve(last - first);
}

// The keys of the items from `first` to before `last` into `keys`, and their records into
// `keyed` at the items' own positions.
void key_items(const FoundItems& items, std::size_t first, std::size_t last, std::string& keys,
               std::vector<std::size_t>& ends, std::span<Keyed> keyed) {
    build_keys(items, first, last, keys, ends);
    std::size_t begin = 0;
    // Lists and keys are far below four thousand million items and bytes per key.
    for (std::size_t i = 0; i < ends.size(); ++i) {
        keyed[first + i] = {.key_at = keys.data() + begin,
                            .key_len = static_cast<std::uint32_t>(ends[i] - begin),
                            .index = static_cast<std::uint32_t>(first + i)};
        begin = ends[i];
    }
    std::vector<std::size_t>().swap(ends);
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

// A few threads halve the sort of a million displays; more meet in the memory they all read.
constexpr std::size_t most_sort_threads = 8;
// Fewer keys than this are sorted by the thread that has them.
constexpr std::size_t large_part = 1 << 15;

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
class SortThreads;
void radix_sort(std::span<Keyed> keys, std::size_t depth, int budget, const TieBreak& tie, SortThreads& helpers);

// Parts of a large list are sorted on threads of their own: the parts of a partition are
// disjoint, so the result is the same however many there are. Every thread is joined before
// the sort returns.
class SortThreads {
public:
    explicit SortThreads(std::size_t most) : most_(most) {}
    SortThreads(const SortThreads&) = delete;
    SortThreads& operator=(const SortThreads&) = delete;
    ~SortThreads() {
        // A thread may start others while it runs: join until none is left.
        for (;;) {
            std::jthread next;
            {
                const std::lock_guard lock(mutex_);
                if (threads_.empty()) break;
                next = std::move(threads_.back());
                threads_.pop_back();
            }
            next.join();
        }
    }

    /// Sorts the part on another thread when it is large and a thread is to be had.
    [[nodiscard]] bool offer(std::span<Keyed> keys, std::size_t depth, int budget, const TieBreak& tie) {
        if (keys.size() < large_part) return false;
        const std::lock_guard lock(mutex_);
        if (started_ >= most_) return false;
        try {
            threads_.emplace_back([this, keys, depth, budget, &tie] { radix_sort(keys, depth, budget, tie, *this); });
        } catch (const std::system_error&) {
            return false;  // no threads to spare: this one sorts it
        }
        ++started_;
        return true;
    }

private:
    const std::size_t most_;
    std::mutex mutex_;
    std::size_t started_ = 0;
    std::vector<std::jthread> threads_;
};

void radix_sort(std::span<Keyed> keys, std::size_t depth, int budget, const TieBreak& tie, SortThreads& helpers) {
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
                if (!helpers.offer(above, depth, budget, tie)) radix_sort(above, depth, budget, tie, helpers);
                keys = below;
            } else {
                if (!helpers.offer(below, depth, budget, tie)) radix_sort(below, depth, budget, tie, helpers);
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
            if (p != largest && !helpers.offer(parts[p], depths[p], budget, tie))
                radix_sort(parts[p], depths[p], budget, tie, helpers);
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

}  // namespace

std::vector<std::size_t> display_order(const FoundItems& items) {
    // Each thread keys a share of the items into a buffer of its own; a folder's few items are
    // sorted by the thread that has them.
    const bool large = items.size() >= 2 * large_part;
    const std::size_t threads = large ? std::min<std::size_t>(platform::usable_processors(), most_sort_threads) : 1;
    const std::size_t shares = large ? threads : 1;
    std::vector<std::string> keys(shares);
    std::vector<std::vector<std::size_t>> ends(shares);
    std::vector<Keyed> keyed(items.size());
    const auto bound = [&](std::size_t share) { return items.size() * share / shares; };
    for (std::size_t share = 0; share < shares; ++share)
        make_room(items, bound(share), bound(share + 1), keys[share], ends[share]);
    {
        const auto key_share = [&](std::size_t share) {
            key_items(items, bound(share), bound(share + 1), keys[share], ends[share], keyed);
        };
        std::vector<std::jthread> helpers;
        for (std::size_t share = 1; share < shares; ++share) {
            try {
                helpers.emplace_back(key_share, share);
            } catch (const std::system_error&) {
                // No threads to spare: this one keys the rest.
                for (; share < shares; ++share) key_share(share);
                break;
            }
        }
        key_share(0);
    }
    // Enough rounds for any list that splits reasonably; past them the comparison sort's own
    // guarantee holds.
    constexpr int budget = 256;
    const TieBreak tie{.items = items};
    {
        SortThreads helpers(threads - 1);
        radix_sort(keyed, 0, budget, tie, helpers);
    }
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const Keyed& k : keyed) order.push_back(k.index);
    return order;
}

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
