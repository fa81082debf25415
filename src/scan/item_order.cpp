#include "scan/item_order.h"

#include "scan/natural_order.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>

namespace kestrix::scan {

// Every key is built once, all of them in one buffer, rather than at every comparison.
void sort_by_display(std::vector<ScanItem>& items, std::size_t from) {
    const std::size_t count = items.size() - from;
    std::string keys;
    std::vector<std::size_t> ends;
    ends.reserve(count);
    for (std::size_t i = from; i < items.size(); ++i) {
        append_natural_key(keys, display_of(items[i]));
        ends.push_back(keys.size());
    }
    const auto key = [&](std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(keys).substr(begin, ends[i] - begin);
    };
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        if (const int c = key(a).compare(key(b)); c != 0) return c < 0;
        return display_of(items[from + a]) < display_of(items[from + b]);
    });
    // Put each item in its place by following the permutation's cycles: no second list.
    std::vector<bool> placed(count, false);
    for (std::size_t start = 0; start < count; ++start) {
        if (placed[start]) continue;
        ScanItem held = std::move(items[from + start]);
        std::size_t at = start;
        while (order[at] != start) {
            items[from + at] = std::move(items[from + order[at]]);
            placed[at] = true;
            at = order[at];
        }
        items[from + at] = std::move(held);
        placed[at] = true;
    }
}

}  // namespace kestrix::scan
