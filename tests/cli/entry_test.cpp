#include "cli/program.h"

#include <gtest/gtest.h>

namespace kestrix::testing {
namespace {

// Without arguments the program belongs to the window; with no display to show it on it must
// say so and fail rather than fall back to the command line or hang.
TEST(ProgramEntry, WithoutArgumentsAndWithoutADisplayFailsWithAMessage) {
    const auto run = run_kestrix({});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
}

TEST(ProgramEntry, AnyArgumentRunsTheCommandLine) {
    EXPECT_EQ(run_kestrix({""}).exit_code, 2);
    EXPECT_EQ(run_kestrix({"--help"}).exit_code, 0);
}

}  // namespace
}  // namespace kestrix::testing
