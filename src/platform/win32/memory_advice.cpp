#include "platform/memory_advice.h"

namespace kestrix::platform {

// Windows gives large pages only to allocations made for them by a process holding the
// lock-pages privilege, which a checker run by a user has not: ordinary pages it is.
bool large_pages_possible(std::size_t) { return false; }

void advise_large_pages(std::span<std::byte>) {}

// The process heap gives back what it can by itself, large blocks included.
void return_free_memory() {}

}  // namespace kestrix::platform
