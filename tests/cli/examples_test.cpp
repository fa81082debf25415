/*
 * Checks the bundled examples folder recursively and holds the output against a table that gives
 * both the expected order and the label of each file. Rows and lines are matched by index, so a
 * file added to the folder needs its row at the right place, and the counts in the summary texts
 * change with it.
 */
#include "cli/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {
namespace {

struct Sample {
    std::string_view file;
    std::string_view label;  // what the finished engine says
};

// The main job of the README: the bundled examples, checked recursively.
constexpr Sample samples[] = {
    {"[kt-data] housing/scan1.xktc", "Security check passed"},
    {"[kt-project] housing/housing.ktsettings", "Security check passed"},
    {"[kt-project] housing/notes.txt", "Check not required"},
    {"batch/2026-11/scan2.xktb", "Security check passed"},
    {"batch/2026-11/scan10.xktb", "Security check passed"},
    {"batch/unpacks_outside.xktc", "Potential risk detected"},
    {"damaged.xktc", "Check not possible"},
    {"housing.ktl", "Check not required"},
    {"housing_v3.xktc", "Security check passed"},
};
constexpr std::size_t label_column = 41;  // two past the project settings' path

ProgramRun check_examples() {
    return run_kestrix({"folder", "examples", "-r"}, {.cwd = KESTRIX_SOURCE_DIR});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    // Takes only text that a line break ends; a last line without one is left out, and the
    // callers' line count then fails.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(ExamplesFolder, ListsEverySampleInOrderWithAlignedLabels) {
    const auto run = check_examples();
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), std::size(samples)) << run.out;
    // Numbers in names are ordered by value: scan2.xktb comes before scan10.xktb.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(samples[i].file);
        ASSERT_TRUE(lines[i].starts_with(samples[i].file)) << lines[i];
        ASSERT_GT(lines[i].size(), label_column);
        // The search starts behind the name because some names, such as "[kt-data]
        // housing/scan1.xktc", hold blanks themselves.
        EXPECT_EQ(lines[i].find_first_not_of(' ', samples[i].file.size()), label_column);
    }
    EXPECT_TRUE(run.err.starts_with("kestrix: 9 files: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with(" (1 file of another type)\n")) << run.err;
}

TEST(ExamplesFolder, ShowsEachOfTheFourStatuses) {
    const auto run = check_examples();
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), std::size(samples)) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(label_column), samples[i].label) << samples[i].file;
    // The four counts add up to the nine files, 5 + 1 + 2 + 1; the file of another type is among
    // them, not added to them.
    EXPECT_EQ(run.err,
              "kestrix: 9 files: 5 security check passed, 1 potential risk detected, 2 check not required, "
              "1 check not possible (1 file of another type)\n");
    // The one risk outranks damaged.xktc, which could not be checked.
    EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
}  // namespace kestrix::testing
