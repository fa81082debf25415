/*
 * Starts the real program with help arguments and compares what it prints with texts pinned here.
 * Each page goes through help_of, which also requires exit code 0 and an empty stderr. The tests
 * then look at how a page begins, how it ends, which spellings give the same page and what stands
 * on an option's line. The expected ending is joined from a common part and the platform's own
 * last words. The last test starts the program through a symlink, to see which name the usage line
 * takes.
 */
#include "cli/help_blocks.h"
#include "cli/program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {
namespace {

// Every platform's help ends its report note in its own way (cli/help_blocks.h).
constexpr std::string_view statuses_lead =
    "Statuses, and the exit code when a file has one (the first in this list wins):\n"
    "  Potential risk detected  File may be unsafe                    exit code 1\n"
    "  Check not possible       File is damaged, locked or not valid  exit code 3\n"
    "  Security check passed    No known vulnerabilities were found   exit code 0\n"
    "  Check not required       Nothing to check in this file         exit code 0\n"
    "\n"
    "Exit codes:\n"
    "  0  Security check passed, or check not required\n"
    "  1  Potential risk detected in one or more files\n"
    "  2  Invalid arguments\n"
    "  3  A file could not be checked, the path was not found or not readable,\n"
    "     or the report could not be written\n"
    "  4  No NORLITH files found in the folder: nothing was checked\n"
    "\n"
    "The report lists every checked file as soon as it is checked: as text on\n"
    "stdout, or with -o <file> as CSV (status,file,type,size_bytes; UTF-8 with\n";
// Built at start-up from a view defined in another source file. That works because the view is
// initialised from a literal at compile time; a twin that computed its text at run time might
// still be empty here.
const std::string statuses = std::string(statuses_lead) + std::string(report_note_end_want);

// Holds its own line end, unlike the two texts below, to which the subcommand test adds one.
constexpr std::string_view program_about = "Check NORLITH files for known security issues\n";
constexpr std::string_view folder_about = "Check the NORLITH files in a folder; a project file (.ktl) with its folders";
constexpr std::string_view file_about =
    "Check one file; a project file (.ktl) with its [kt-project] and [kt-data] folders";

// The size check has to come first: for a text shorter than the tail the subtraction would wrap,
// and substr would throw.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

/// The line of a help page that names an option.
std::string line_of(std::string_view page, std::string_view option) {
    // Takes the first mention of the option on the page. An option that is not there gives an
    // empty string, which the caller must check for.
    const auto at = page.find(option);
    if (at == std::string_view::npos) return {};
    // For an option on the first line rfind gives npos, and npos + 1 wraps to 0, the start of the
    // page. On a last line without a line end the count below becomes huge, and substr cuts it at
    // the end.
    const auto start = page.rfind('\n', at) + 1;
    return std::string(page.substr(start, page.find('\n', at) - start));
}

// Uses EXPECT because ASSERT needs a function that returns void; after a failure the caller still
// gets the run and goes on.
ProgramRun help_of(const std::vector<std::string>& args) {
    auto run = run_kestrix(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    return run;
}

TEST(HelpPages, TopLevelEndsWithTheExamplesAndTheStatuses) {
    const std::string want_tail = std::string(examples_want) + "\n" + statuses;
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare braces after it give nothing to deduce from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
        SCOPED_TRACE(args.front());
        const auto run = help_of(args);
        EXPECT_TRUE(run.out.starts_with(program_about)) << run.out;
        EXPECT_NE(run.out.find("Usage: kestrix"), std::string::npos);
        EXPECT_NE(run.out.find(folder_about), std::string::npos);
        EXPECT_NE(run.out.find(file_about), std::string::npos);
        // One more line end after the statuses is accepted, but no other text.
        EXPECT_TRUE(ends_with(run.out, want_tail + "\n") || ends_with(run.out, want_tail)) << run.out;
    }
}

TEST(HelpPages, HelpFlagsAndTheHelpSubcommandShowTheSamePage) {
    const auto flag = help_of({"--help"});
    EXPECT_EQ(help_of({"-h"}).out, flag.out);
    EXPECT_EQ(help_of({"help"}).out, flag.out);
    const auto folder = help_of({"folder", "--help"});
    EXPECT_EQ(help_of({"folder", "-h"}).out, folder.out);
    EXPECT_EQ(help_of({"help", "folder"}).out, folder.out);
    // A path and an option before the flag make no difference: the page is shown and nothing is
    // checked.
    EXPECT_EQ(help_of({"folder", "some path", "-r", "--help"}).out, folder.out);
    EXPECT_EQ(help_of({"help", "file"}).out, help_of({"file", "--help"}).out);
}

TEST(HelpPages, SubcommandsEndWithTheStatusesOnly) {
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
        std::string_view about;
    };
    const Case cases[] = {
        {"folder", {"folder", "--help"}, folder_about},
        {"file", {"file", "--help"}, file_about},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = help_of(c.args);
        EXPECT_TRUE(run.out.starts_with(std::string(c.about) + "\n")) << run.out;
#ifndef _WIN32  // there the program is kestrix.exe (win32/windows_test.cpp)
        EXPECT_NE(run.out.find("Usage: kestrix " + std::string(c.name) + " [OPTIONS] PATH"), std::string::npos);
#endif
        EXPECT_EQ(run.out.find("Examples:"), std::string::npos);
        // The leading line ends demand a blank line before the statuses, so they stand as a block
        // of their own.
        EXPECT_TRUE(ends_with(run.out, "\n\n" + statuses + "\n") || ends_with(run.out, "\n\n" + statuses))
            << run.out;
    }
}

TEST(HelpPages, OptionsShowTheirHelpValueNamesAndDefaults) {
    struct Case {
        std::string_view command;
        std::string_view option;
        std::vector<std::string_view> shown;  // on the option's line
    };
    const Case cases[] = {
        {"folder", "-r,--recursive", {"Include subfolders (folder only)"}},
        {"folder", "-i,--include", {" glob", "*.*", "Only check matching files, e.g. \"*.xktc;*.xktt\""}},
        {"folder", "-x,--exclude", {" glob", "Skip matching files or folders"}},
        {"folder", "-o,--output", {" file", "Write the report as CSV to a file instead of stdout"}},
        {"file", "-o,--output", {" file", "Write the report as CSV to a file instead of stdout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::string(c.option));
        const auto page = help_of({std::string(c.command), "--help"}).out;
        const auto line = line_of(page, c.option);
        // Stops here with the whole page in the message; on an empty line each search below would
        // fail without saying why.
        ASSERT_FALSE(line.empty()) << page;
        for (auto text : c.shown) EXPECT_NE(line.find(text), std::string::npos) << line;
    }
    const auto file_page = help_of({"file", "--help"}).out;
    for (auto absent : {"--recursive", "--include", "--exclude"})
        EXPECT_EQ(file_page.find(absent), std::string::npos) << absent;
    // A missing line would pass this search too, but the loop above has already stopped the test
    // if the folder page has no such line.
    EXPECT_EQ(line_of(help_of({"folder", "--help"}).out, "-x,--exclude").find('='), std::string::npos)
        << "the exclude list has no default";
}

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
TEST(HelpPages, NameTheProgramAsItWasStarted) {
    const TempDir dir;
    const auto other_name = dir.path() / "norlith-check";
    // The link leads to the same program, so the other name in the usage line can come from
    // nothing but the way it was started. Help shows it on stdout, and the missing path below
    // shows it on stderr.
    std::filesystem::create_symlink(KESTRIX_PROGRAM, other_name);
    const auto help = run_kestrix({"file", "--help"}, {.program = other_name});
    EXPECT_NE(help.out.find("Usage: norlith-check file [OPTIONS] PATH"), std::string::npos) << help.out;
    const auto error = run_kestrix({"file"}, {.program = other_name});
    EXPECT_NE(error.err.find("Usage: norlith-check file [OPTIONS] PATH"), std::string::npos) << error.err;
}
#endif

}  // namespace
}  // namespace kestrix::testing
