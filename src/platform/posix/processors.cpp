#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace kestrix::platform {

std::size_t usable_processors() {
    // A container or `taskset` narrows the set; the machine's count would oversubscribe it.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    const unsigned fallback = std::thread::hardware_concurrency();
    return fallback > 0 ? fallback : 1;
}

}  // namespace kestrix::platform
