#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrix::platform {
namespace {

TEST(ConsoleChoice, DetachesOnlyFromAConsoleOfItsOwn) {
    struct Case {
        std::uint32_t attached;
        ConsoleChoice want;
    };
    const Case cases[] = {
        {0, ConsoleChoice::stay},    // no console, or the question failed
        {1, ConsoleChoice::detach},  // started from Explorer: the console is ours alone
        {2, ConsoleChoice::stay},    // a shell shares it and must keep it
        {5, ConsoleChoice::stay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attached);
        EXPECT_EQ(console_choice(c.attached), c.want);
    }
}

}  // namespace
}  // namespace kestrix::platform
