#include "platform/heap_blocks.h"

#include <cstdlib>  // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>

namespace kestrix::platform {

namespace {
std::atomic<bool> kept_apart{false};
}  // namespace

bool large_blocks_kept_apart() { return kept_apart.load(); }

void keep_large_blocks_apart() {
    kept_apart.store(true);
#if defined(__GLIBC__)
    // A threshold set by hand stays where it is: glibc raises only the one it chose itself.
    (void)::mallopt(M_MMAP_THRESHOLD, large_block_bytes);
#endif
}

}  // namespace kestrix::platform
