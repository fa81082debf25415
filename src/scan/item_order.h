#pragma once

#include "scan/file_list.h"

#include <cstddef>
#include <vector>

namespace kestrix::scan {

/// Sorts `items` from position `from` on by `natural_cmp` of their display texts, stably.
void sort_by_display(std::vector<ScanItem>& items, std::size_t from = 0);

}  // namespace kestrix::scan
