/*
 * Checks the exact bytes ProgressLine writes, first into a temporary file and then through the
 * whole program on a terminal. Where timing matters, the test passes in a clock it moves by hand,
 * so no test has to sleep. The terminal tests are left out on Windows.
 */
#include "cli/progress_line.h"
#include "support/temp_dir.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>



namespace kestrix::testing {
namespace {

using namespace std::chrono_literals;
using cli::ProgressLine;

TEST(ProgressLine, RedrawsAtMostOncePerIntervalAndAlwaysShowsTheLastFile) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::chrono::steady_clock::time_point now{};
    // The clock captures now by reference, so each later change to it is what the line sees as the
    // time.
    ProgressLine line(f, true, [&] { return now; });
    line.update(1, 4);   // first: drawn at once
    now += 100ms;
    line.update(2, 4);   // too soon
    now += 200ms;
    line.update(3, 4);   // an interval after the first
    now += 1ms;
    line.update(4, 4);   // the last: drawn whatever the time
    line.erase();
    // The updates fall at 0, 100, 300 and 301 ms, and the one at 100 leaves no trace. The last
    // piece is the erasure: a return, as many spaces as the text is long, and a return.
    EXPECT_EQ(written_to(f),
              "\rkestrix: 1 of 4 files checked\r"
              "\rkestrix: 3 of 4 files checked\r"
              "\rkestrix: 4 of 4 files checked\r"
              "\r" + std::string(ProgressLine::text(4, 4).size(), ' ') + "\r");
    std::fclose(f);
}

TEST(ProgressLine, BlanksWhatALongerLineLeftBehind) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::chrono::steady_clock::time_point now{};
    ProgressLine line(f, true, [&] { return now; });
    line.update(9, 10);
    now += 1s;
    line.update(10, 10);
    const std::string out = written_to(f);
    EXPECT_EQ(out, "\rkestrix: 9 of 10 files checked\r\rkestrix: 10 of 10 files checked\r");
    std::fclose(f);
}

TEST(ProgressLine, WritesNothingWhenDisabled) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ProgressLine line(f, false);
    // 1 of 1 is both the first and the last update, so an enabled line would certainly draw it.
    line.update(1, 1);
    line.erase();
    EXPECT_EQ(written_to(f), "");
    std::fclose(f);
}

#ifndef _WIN32
std::string terminal_stderr_of(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    return run_on_terminals(args, cwd, false).err;
}

TEST(ProgressLine, ShowsOnATerminalWhileACsvReportIsWrittenAndIsGoneBeforeTheSummary) {
    const TempDir dir;
    // These bytes are no archive, so both files count as "check not possible" in the summary
    // below.
    dir.write("a.xktc", "no zip");
    dir.write("b.xktc", "no zip");
    const std::string got = terminal_stderr_of({"folder", ".", "-o", "report.csv"}, dir.path());
    // Only the last count is looked for, since it is drawn whatever the timing; whether 1 of 2
    // appears is left open.
    EXPECT_NE(got.find("\rkestrix: 2 of 2 files checked\r"), std::string::npos) << got;
    const std::string summary = "kestrix: 2 files: 0 security check passed, 0 potential risk detected, 2 check not possible";
    const std::string blank = "\r" + std::string(ProgressLine::text(2, 2).size(), ' ') + "\r";
    const auto erased = got.rfind(blank);
    // Stops here when nothing was erased, since the position is used in the arithmetic below.
    // Whatever follows the last erasure must be the summary and nothing else.
    ASSERT_NE(erased, std::string::npos) << got;
    EXPECT_EQ(got.substr(erased + blank.size()), summary + "\n");
}

TEST(ProgressLine, IsNeverDrawnForTheTextReport) {
    const TempDir dir;
    dir.write("a.xktc", "no zip");
    // Standard error is a terminal here as well, so the missing line is due to the kind of report.
    const std::string got = terminal_stderr_of({"folder", "."}, dir.path());
    EXPECT_EQ(got.find("files checked"), std::string::npos) << got;
}
#endif

}  // namespace
}  // namespace kestrix::testing
