#pragma once

#include "platform/heap_settings.h"

namespace kestrix::scan {

/// While it lives, the heap is set up for lists that grow on several threads; afterwards for the
/// checks of many files.
class HeapForLists {
public:
    HeapForLists() { platform::prepare_heap_for(platform::HeapWork::growing_lists); }
    ~HeapForLists() { platform::prepare_heap_for(platform::HeapWork::many_checks); }
    HeapForLists(const HeapForLists&) = delete;
    HeapForLists& operator=(const HeapForLists&) = delete;
};

}  // namespace kestrix::scan
