// The report meets a full disk, a file-size limit or a reader that stops after one line.
#ifndef _WIN32
#include "program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

using namespace std::string_view_literals;

constexpr std::string_view empty_zip = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv;

// Enough rows to outgrow any pipe's buffer and any small file; some names need CSV quotes
// around a line break, so a cut inside a quoted field would show.
void fill(const TempDir& dir, int files) {
    for (int i = 0; i < files; ++i)
        dir.write("batch_with_a_long_enough_name_" + std::to_string(i) + (i % 7 == 0 ? "\nsecond line" : "") + ".xktc",
                  empty_zip);
}

struct ShellRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a shell line in `cwd` with $K the program; stdout and stderr land in files there.
ShellRun shell(const std::string& line, const fs::path& cwd) {
    const std::string command = "cd '" + cwd.string() + "' && K='" + KESTRIX_PROGRAM + "' bash -c '" + line +
                                "' >.out 2>.err; echo $? >.rc";
    ShellRun run;
    if (std::system(command.c_str()) != 0) return run;
    run.exit_code = std::stoi(read_file(cwd / ".rc").value_or("-1"));
    run.out = read_file(cwd / ".out").value_or("");
    run.err = read_file(cwd / ".err").value_or("");
    return run;
}

// What the report of the full run holds, to compare a cut one with.
std::string full_report(const TempDir& dir, const std::string& format = "csv") {
    const fs::path full = dir.path() / ("full." + format);
    EXPECT_EQ(run_kestrix({"folder", ".", "-x", "*.csv;*.jsonl", "-f", format, "-o", full.string()}, {.cwd = dir.path()}).exit_code, 0);
    std::string csv = read_file(full).value_or("");
    fs::remove(full);
    return csv;
}

void expect_whole_records_of(const std::string& got, const std::string& full, bool csv = true) {
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), full.size());
    EXPECT_EQ(full.compare(0, got.size(), got), 0) << "the rows that reached the file are the run's first rows";
    EXPECT_EQ(got.back(), '\n');
    if (!csv) return;
    // The cut falls where a record ends in the full report, not inside a quoted name.
    std::size_t quotes = 0;
    for (const char c : got) quotes += c == '"';
    EXPECT_EQ(quotes % 2, 0u) << got.substr(got.size() - 80);
}

void expect_reported_fault(const ShellRun& run, std::string_view error, int rows) {
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.err.find("kestrix: cannot write the report: " + std::string(error) + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("kestrix: " + std::to_string(rows) + " files: " + std::to_string(rows) + " security check passed"),
              std::string::npos)
        << run.err;
}

TEST(ReportFaults, AFileSizeLimitCutsTheCsvBackToWholeRowsAndTheRowsStillShow) {
    const TempDir dir;
    fill(dir, 400);
    const std::string full = full_report(dir);
    // ulimit -f counts blocks of 512 bytes; stdout goes through a pipe, which no limit holds.
    const ShellRun run =
        shell("(ulimit -f 16; exec \"$K\" folder . -x \"*.csv\" -o report.csv) | cat; exit ${PIPESTATUS[0]}", dir.path());
    expect_reported_fault(run, "File too large", 400);
    expect_whole_records_of(read_file(dir.path() / "report.csv").value_or(""), full);
    // Nothing lost: every row reached stdout as text instead.
    EXPECT_NE(run.out.find("batch_with_a_long_enough_name_398.xktc"), std::string::npos);
}

TEST(ReportFaults, AFileSizeLimitCutsJsonLinesBackToWholeLines) {
    const TempDir dir;
    fill(dir, 400);
    const std::string full = full_report(dir, "jsonl");
    const ShellRun run = shell(
        "(ulimit -f 16; exec \"$K\" folder . -x \"*.csv;*.jsonl\" -f jsonl -o report.jsonl) | cat; exit ${PIPESTATUS[0]}",
        dir.path());
    expect_reported_fault(run, "File too large", 400);
    expect_whole_records_of(read_file(dir.path() / "report.jsonl").value_or(""), full, false);
}

TEST(ReportFaults, AFullDiskCutsTheCsvBackToWholeRows) {
    const TempDir dir;
    fill(dir, 400);
    const std::string full = full_report(dir);
    const fs::path disk = dir.make_dir("disk");
    if (std::system(("mount -t tmpfs -o size=16k tmpfs '" + disk.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    const ShellRun run = shell("exec \"$K\" folder . -x \"*.csv;disk\" -o disk/report.csv", dir.path());
    const auto got = read_file(disk / "report.csv");
    (void)std::system(("umount '" + disk.string() + "'").c_str());
    expect_reported_fault(run, "No space left on device", 400);
    expect_whole_records_of(got.value_or(""), full);
}

TEST(ReportFaults, AReaderThatStopsAfterOneLineEndsTheTextReportWithItsMessage) {
    const TempDir dir;
    fill(dir, 3000);
    const ShellRun run = shell("\"$K\" folder . | head -1; exit ${PIPESTATUS[0]}", dir.path());
    expect_reported_fault(run, "Broken pipe", 3000);
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "head shows the first line only";
    EXPECT_TRUE(run.out.starts_with("batch_with_a_long_enough_name_0")) << run.out;
}

}  // namespace
}  // namespace kestrix::testing
#endif
