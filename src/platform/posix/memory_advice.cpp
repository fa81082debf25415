#include "platform/memory_advice.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <fstream>
#include <string>

namespace kestrix::platform {

namespace {

constexpr std::uintptr_t large_page_len = 2 * 1024 * 1024;
// glibc serves smaller buffers from its heap once its threshold has risen (it stops at 32 MiB):
// advice there would outlive the buffer and reach whatever the heap holds next. A buffer of
// 32 MiB or more is a mapping of its own, and the advice ends with it.
constexpr std::size_t advised_from = 32 * 1024 * 1024;

bool system_takes_advice() {
    // "always [madvise] never": the kernel honours the advice unless large pages are off.
    static const bool takes = [] {
        std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string text;
        std::getline(mode, text);
        return !text.empty() && text.find("[never]") == std::string::npos;
    }();
    return takes;
}

}  // namespace

bool large_pages_possible(std::size_t n) {
#ifdef MADV_HUGEPAGE
    return n >= advised_from && system_takes_advice();
#else
    (void)n;
    return false;
#endif
}

void advise_large_pages(std::span<std::byte> region) {
#ifdef MADV_HUGEPAGE
    if (region.size() < advised_from) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(region.data());
    const std::uintptr_t first = (begin + large_page_len - 1) & ~(large_page_len - 1);
    const std::uintptr_t last = (begin + region.size()) & ~(large_page_len - 1);
    if (last <= first) return;
    // Refused only where large pages are off or the range is no private mapping: both leave the
    // buffer as it was, which is all a hint can promise.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)region;
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

}  // namespace kestrix::platform
