#include "platform/processors.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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

void yield_to_foreground() {
    // Linux keeps a nice value per thread and hands it on to the threads a thread starts. A
    // nice of 10 leaves the window and its page about ten times the share of a busy processor.
    constexpr int background_nice = 10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0) return;
    if (now < background_nice) (void)::setpriority(PRIO_PROCESS, thread, background_nice);
}

}  // namespace kestrix::platform
