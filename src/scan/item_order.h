#pragma once

#include "scan/file_list.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace kestrix::scan {

/// The items as discovery gathers them, before they are sorted.
using FoundItems = ItemList;

/// The positions of the items sorted by `natural_cmp` of their display texts, stably.
[[nodiscard]] std::vector<std::size_t> display_order(const FoundItems& items);

/// Moves `items` to the end of `out`, sorted by `natural_cmp` of their display texts, stably.
void append_sorted(FoundItems& items, ItemList& out);

}  // namespace kestrix::scan
