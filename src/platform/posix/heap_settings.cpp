#include "platform/heap_settings.h"

#include <cstdlib>  // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>

namespace kestrix::platform {

namespace {

constexpr int long_lived_from = 128 * 1024;
constexpr int growing_lists_from = 1024 * 1024;
// Where glibc's own threshold stops rising.
constexpr int many_checks_from = 32 * 1024 * 1024;

std::atomic<bool> long_lived{false};

}  // namespace

void prepare_heap_for(HeapWork work) {
    if (work == HeapWork::long_lived) long_lived.store(true);
#if defined(__GLIBC__)
    int from = many_checks_from;
    switch (work) {
        case HeapWork::long_lived: from = long_lived_from; break;
        case HeapWork::growing_lists: from = growing_lists_from; break;
        case HeapWork::many_checks: from = long_lived.load() ? long_lived_from : many_checks_from; break;
    }
    // A threshold set by hand stays where it is: glibc raises only the one it chose itself.
    (void)::mallopt(M_MMAP_THRESHOLD, from);
#endif
}

}  // namespace kestrix::platform
