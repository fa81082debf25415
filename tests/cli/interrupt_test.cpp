#include "cli/program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view csv_start = "\xEF\xBB\xBFstatus,file,type,size_bytes\n";
constexpr int file_count = 4000;

std::size_t rows_in(const std::string& csv) {
    return csv.size() <= csv_start.size() ? 0 : static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) - 1;
}

// Ctrl+C ends the program the operating system's way; what it wrote so far must stay usable.
TEST(Interrupt, LeavesACsvReportOfCompleteRows) {
    const TempDir dir;
    for (int i = 0; i < file_count; ++i) dir.write("batch/scan" + std::to_string(i) + ".xktc", "no zip");
    const fs::path report = dir.path() / "report.csv";

    const int pid = start_kestrix({"folder", "batch", "-o", report.string()}, {.cwd = dir.path()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && rows_in(read_file(report).value_or("")) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGINT);
    const int status = wait_for(pid);

    const std::string csv = read_file(report).value_or("");
    ASSERT_TRUE(csv.starts_with(csv_start));
    ASSERT_TRUE(csv.ends_with("\n")) << "every row is complete";
    const std::regex row(R"(check_not_possible,scan\d+\.xktc,XKTC,6)");
    std::size_t rows = 0;
    std::size_t start = csv_start.size();
    for (std::size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1, ++rows) {
        const std::string line = csv.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(line, row)) << line;
    }
    EXPECT_GE(rows, 1u);
    if (status == -SIGINT) {
        // The rows held at the interruption are written out before the signal ends the program,
        // so a signal that comes after the last check still leaves all of them.
        EXPECT_LE(rows, static_cast<std::size_t>(file_count));
    } else {
        // The run outraced the signal on this machine: its report is then simply whole.
        EXPECT_EQ(status, 3);
        EXPECT_EQ(rows, static_cast<std::size_t>(file_count));
    }
}

}  // namespace
}  // namespace kestrix::testing
