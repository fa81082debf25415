#include "cli/program.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

// What the user sees of one run: both streams, the exit code and the report file.
struct Seen {
    int exit_code;
    std::string out;
    std::string err;
    std::optional<std::string> report;
};

void expect_same(const Seen& got, const Seen& want) {
    EXPECT_EQ(got.exit_code, want.exit_code);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.report, want.report);
}

Seen run_with(std::vector<std::string> args, const std::optional<std::string>& jobs, const fs::path& cwd,
              const std::optional<fs::path>& report = std::nullopt) {
    if (jobs) {
        args.push_back("--jobs");
        args.push_back(*jobs);
    }
    if (report) fs::remove(*report);
    const auto run = run_kestrix(args, {.cwd = cwd, .unprivileged = true});
    return Seen{run.exit_code, run.out, run.err, report ? read_file(*report) : std::nullopt};
}

// Nothing but the speed may depend on the number of workers; the default is the processors we may use.
const std::vector<std::optional<std::string>> worker_counts = {"2", "3", "8", "64", std::nullopt};

void expect_same_for_every_worker_count(const std::vector<std::string>& args, const fs::path& cwd,
                                        const std::optional<fs::path>& report = std::nullopt) {
    const Seen one = run_with(args, "1", cwd, report);
    for (const auto& jobs : worker_counts) {
        SCOPED_TRACE("--jobs " + jobs.value_or("(default)"));
        expect_same(run_with(args, jobs, cwd, report), one);
    }
}

// Every status and every way an item fails, many times over, so that workers overtake each other.
void write_every_status(const TempDir& dir) {
    open_to_everyone(dir.path());
    const std::string ok = ZipBuilder{}.add("data/part.xml", std::string(20000, 'x'), ZipBuilder::deflate).build_string();
    const std::string risk = ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    const std::string nested =
        ZipBuilder{}.add("inner.xktc", ZipBuilder{}.add("a.txt", "hi").build_string(), ZipBuilder::deflate).build_string();
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        dir.write("batch" + n + "/ok" + n + ".xktc", ok);
        dir.write("batch" + n + "/risk" + n + ".xktc", risk);
        dir.write("batch" + n + "/nested" + n + ".xktt", nested);
        dir.write("batch" + n + "/damaged" + n + ".xktc", "no zip");
        dir.write("batch" + n + "/plain" + n + ".ktsettings", "<settings/>");
        dir.write("batch" + n + "/notes" + n + ".txt", "another type");
    }
#ifndef _WIN32
    fs::permissions(dir.write("batch3/locked.xktc", ok), fs::perms::none);
    dir.write("closed/hidden.xktc", ok);
    fs::permissions(dir.path() / "closed", fs::perms::none);
#endif
}

TEST(Workers, GiveTheSameTextReportSummaryAndExitCodeAsOne) {
    const TempDir dir;
    write_every_status(dir);
    expect_same_for_every_worker_count({"folder", ".", "-r"}, dir.path());
}

TEST(Workers, GiveTheSameCsvBytesAsOneWithTheReportInsideTheFolder) {
    const TempDir dir;
    write_every_status(dir);
    // Left out of the files of another type, whichever worker's listing meets it.
    expect_same_for_every_worker_count({"folder", ".", "-r", "-o", "report.csv"}, dir.path(),
                                       dir.path() / "report.csv");
}

TEST(Workers, GiveTheSameReportOnTheExamples) {
    expect_same_for_every_worker_count({"folder", "examples", "-r"}, KESTRIX_SOURCE_DIR);
    expect_same_for_every_worker_count({"file", "examples/housing.ktl"}, KESTRIX_SOURCE_DIR);
}

}  // namespace
}  // namespace kestrix::testing
