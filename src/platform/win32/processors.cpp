#include "platform/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace kestrix::platform {

std::size_t usable_processors() {
    // The mask covers the process's processor group, which is what its threads run on by default.
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) != 0 && process_mask != 0)
        return static_cast<std::size_t>(std::popcount(static_cast<unsigned long long>(process_mask)));
    const unsigned fallback = std::thread::hardware_concurrency();
    return fallback > 0 ? fallback : 1;
}

// Windows starts every thread at the normal priority whatever its creator's; only this one gives way.
void yield_to_foreground() { (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace kestrix::platform
