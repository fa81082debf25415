#pragma once

#include "scan/file_list.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace kestrix::scan {

/// The items as discovery gathers them: many, and never moved while more come, since a list
/// that grows by copying itself pays for each item several times over.
using FoundItems = std::deque<ScanItem>;

/// Moves `items` to the end of `out`, sorted by `natural_cmp` of their display texts, stably;
/// each item is moved once, straight to its place.
void append_sorted(FoundItems& items, std::vector<ScanItem>& out);

}  // namespace kestrix::scan
