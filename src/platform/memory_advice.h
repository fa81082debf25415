#pragma once

#include <cstddef>
#include <span>

namespace kestrix::platform {

/// Asks the system to back the whole large pages inside `region` with large pages as they are
/// first written, so that a buffer filled front to back costs one page fault per 2 MiB instead
/// of one per 4 KiB. Only a hint: no byte changes, memory is still taken only where written, and
/// a system or a region that cannot take it is left as it is.
void advise_large_pages(std::span<std::byte> region);

/// Whether `advise_large_pages` can take effect on a region of `n` bytes on this system.
[[nodiscard]] bool large_pages_possible(std::size_t n);

/// Hands memory that the heap holds free back to the system, after a large piece of work has
/// let go of what it used; the heap would otherwise keep it for the life of the process.
void return_free_memory();

}  // namespace kestrix::platform
