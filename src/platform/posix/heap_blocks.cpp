#include "platform/heap_blocks.h"

#include <cstdlib>  // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrix::platform {

void keep_large_blocks_apart() {
#if defined(__GLIBC__)
    // A threshold set by hand stays where it is: glibc raises only the one it chose itself.
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace kestrix::platform
