#pragma once

#include <cstddef>

namespace kestrix::platform {

/// The processors this process may run on (its affinity, not the machine's total); at least 1.
[[nodiscard]] std::size_t usable_processors();

/// Lets the calling thread, and the threads it starts from now on, give way to the others of
/// the system: for work in the background of a window, whose input must not wait for it.
void yield_to_foreground();

}  // namespace kestrix::platform
