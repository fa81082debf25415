#pragma once

#include <cstddef>

namespace kestrix::platform {

/// The processors this process may run on (its affinity, not the machine's total); at least 1.
[[nodiscard]] std::size_t usable_processors();

}  // namespace kestrix::platform
