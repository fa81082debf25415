#include "platform/processors.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <thread>

namespace kestrix::platform {
namespace {

TEST(UsableProcessors, IsAtLeastOneAndNoMoreThanTheMachineHas) {
    const std::size_t n = usable_processors();
    EXPECT_GE(n, 1u);
    if (const unsigned machine = std::thread::hardware_concurrency(); machine > 0) {
        EXPECT_LE(n, machine);
    }
}

#ifndef _WIN32
// A process started under `taskset -c 0` must not start a worker per processor of the machine.
TEST(UsableProcessors, FollowsANarrowedAffinity) {
    std::size_t seen = 0;
    bool narrowed = false;
    std::thread probe([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        narrowed = ::sched_setaffinity(0, sizeof(one), &one) == 0;
        seen = usable_processors();
    });
    probe.join();
    if (!narrowed) GTEST_SKIP() << "the affinity cannot be narrowed here";
    EXPECT_EQ(seen, 1u);
}
#endif

}  // namespace
}  // namespace kestrix::platform
