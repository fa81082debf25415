/*
 * Runs the program with requests it must turn down and checks the exit code, the message and what
 * is left on disk. Two kinds are kept apart: command lines the parser rejects end with code 2 and
 * a usage text without the "kestrix: " prefix, while well-formed requests that cannot be carried
 * out get one prefixed line and code 2 or 3. The second kind shares a fixture that provides a real
 * file and a real folder to name.
 */
#include "cli/program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

TEST(ParseErrors, ExitWithTwoAndTheParsersMessageAndUsage) {
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
    };
    // The path x does not exist in the empty folder, so code 2 instead of 3 also shows that
    // parsing fails before the path is looked up. A flag refuses "true" as well as "no", and a
    // worker count must be a plain whole number above zero that fits its type.
    const Case cases[] = {
        {"a single empty argument", {""}},
        {"a version option of a subcommand", {"file", "x", "--version"}},
        {"an unknown subcommand", {"scan", "x"}},
        {"folder without its path", {"folder"}},
        {"file without its path", {"file"}},
        {"an unknown option", {"folder", "x", "--bogus"}},
        {"a second path", {"folder", "a", "b"}},
        {"a value for the flag", {"folder", "x", "--recursive=no"}},
        {"the flag's own value", {"folder", "x", "--recursive=true"}},
        {"a value for the help flag", {"--help=yes"}},
        {"a folder option on file", {"file", "x", "-r"}},
        {"a pattern option on file", {"file", "x", "-i", "*.xktc"}},
        {"an option without its value", {"folder", "x", "-o"}},
#ifndef _WIN32  // bytes and texts of POSIX; the Windows twins are in win32/
        {"an include list that is no text", {"folder", "x", "-i", "*.xk\xff"}},
        {"an exclude list that is no text", {"folder", "x", "-x", "a\xc0\xaf"}},
#endif
        {"help on an unknown subcommand", {"help", "scan"}},
        {"an unknown option with a report path", {"folder", ".", "-o", "report.csv", "--bogus"}},
        {"no workers", {"folder", ".", "--jobs", "0"}},
        {"no workers, joined to the option", {"file", "x", "--jobs=0"}},
        {"a negative number of workers", {"folder", ".", "-j", "-2"}},
        {"workers that are no number", {"file", "x", "-j", "many"}},
        {"workers that are no whole number", {"folder", ".", "-j", "2.5"}},
        {"workers with a sign", {"folder", ".", "-j", "+2"}},
        {"more workers than a count holds", {"folder", ".", "-j", "99999999999999999999999"}},
        {"workers without a number", {"folder", ".", "-j"}},
    };
    // One folder serves all cases, so the emptiness test after the loop covers each of them,
    // including the one that names report.csv.
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_kestrix(c.args, {.cwd = dir.path()});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: kestrix"), std::string::npos) << run.err;
        EXPECT_FALSE(run.err.starts_with("kestrix: ")) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n"));
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a parse error writes no report";
}

TEST(ParseErrors, NameTheWordThatStandsWhereTheSubcommandBelongs) {
    struct Case {
        std::vector<std::string> args;
        std::string_view first_line;
    };
    // Subcommand names are case-sensitive, so Folder is as unknown as fodler. An option in front
    // does not hide the word: for "-r fodler x" the message names fodler, neither -r nor x.
    const Case cases[] = {
        {{"fodler", "x"}, "The following argument was not expected: fodler"},
        {{"Folder", "x"}, "The following argument was not expected: Folder"},
        {{"scan"}, "The following argument was not expected: scan"},
        {{"hepl"}, "The following argument was not expected: hepl"},
        {{"-r", "fodler", "x"}, "The following argument was not expected: fodler"},
        // Nothing that reads as a mistyped subcommand: the parser's message as before.
        {{""}, "A subcommand is required"},
        {{"--null"}, "A subcommand is required"},
        {{"-r"}, "A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
        const auto run = run_kestrix(c.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
        EXPECT_NE(run.err.find("\nUsage: kestrix"), std::string::npos) << run.err;
    }
}

// GoogleTest builds a new fixture object for each test, so each starts with a fresh folder and
// cannot see a report another test wrote.
class RequestErrors : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("a.xktc", "not checked");
        dir_.make_dir("sub");
    }
    // Arguments are relative to the folder, which keeps its own path out of the expected messages.
    ProgramRun run(const std::vector<std::string>& args) const { return run_kestrix(args, {.cwd = dir_.path()}); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

TEST_F(RequestErrors, AreReportedBeforeAnythingIsWritten) {
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
        std::string_view err;
        int exit_code;
    };
    // Code 3 stands for a path that cannot be read or written, 2 for a request that is wrong as
    // given. With a missing folder and the pattern [z-a] together the pattern is reported, so
    // patterns are tested first. Of "*.xktc; [ab" only "[ab" is named, since the list is split at
    // the semicolon and the blank dropped. The byte FF comes back as EF BF BD, which is U+FFFD in
    // UTF-8.
    const Case cases[] = {
        {"a missing folder", {"folder", "missing"}, "kestrix: Path not found or not readable: missing\n", 3},
        {"a missing file", {"file", "missing.xktc"}, "kestrix: Path not found or not readable: missing.xktc\n", 3},
        {"a path as typed, made valid", {"folder", "mis\xffsing"},
         "kestrix: Path not found or not readable: mis\xEF\xBF\xBDsing\n", 3},
        {"folder on a file", {"folder", "a.xktc"}, "kestrix: Not a folder: a.xktc\n", 2},
        {"file on a folder", {"file", "sub"}, "kestrix: Not a file: sub\n", 2},
        {"file on a folder with a separator", {"file", "sub/"}, "kestrix: Not a file: sub/\n", 2},
        {"an invalid include pattern", {"folder", ".", "-i", "*.xktc; [ab"},
         "kestrix: Invalid pattern \"[ab\": unclosed character class; missing ']'\n", 2},
        {"an invalid exclude pattern", {"folder", ".", "-x", "{a,b"},
         "kestrix: Invalid pattern \"{a,b\": unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)\n", 2},
        {"patterns before the folder", {"folder", "missing", "-x", "[z-a]"},
         "kestrix: Invalid pattern \"[z-a]\": invalid range; 'z' > 'a'\n", 2},
#ifndef _WIN32  // bytes and texts of POSIX; the Windows twins are in win32/
        {"an absolute pattern outside the folder", {"folder", "sub", "-x", "/elsewhere/*.xktc"},
         "kestrix: Invalid pattern \"/elsewhere/*.xktc\": not inside the checked folder\n", 2},
#endif
        {"a report in a missing folder", {"folder", ".", "-o", "no/such/folder/report.csv"},
         "kestrix: cannot write the report: No such file or directory\n", 3},
#ifndef _WIN32  // bytes and texts of POSIX; the Windows twins are in win32/
        {"a report that is a folder", {"file", "a.xktc", "-o", "sub"}, "kestrix: cannot write the report: Is a directory\n",
         3},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The new variable hides the member function of the same name even in its own initializer,
        // so the call needs "this->".
        const auto run = this->run(c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(RequestErrors, LeaveNoReportFileBehind) {
    // Each request fails for another reason, a missing folder, an unclosed pattern and a folder
    // given as a file, while report.csv itself could have been created.
    const std::vector<std::vector<std::string>> cases = {
        {"folder", "missing", "-o", "report.csv"},
        {"folder", ".", "-i", "[", "-o", "report.csv"},
        {"file", "sub", "-o", "report.csv"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1]);
        const auto run = this->run(args);
        EXPECT_NE(run.exit_code, 0);
        EXPECT_FALSE(fs::exists(dir().path() / "report.csv"));
    }
}

TEST_F(RequestErrors, AReportOverTheCheckedFileIsRefusedAndTheFileKept) {
    // The two paths are spelled differently, so comparing their texts would not show that they
    // name one file.
    const auto run = this->run({"file", "a.xktc", "-o", "./a.xktc"});
    EXPECT_EQ(run.err, "kestrix: cannot write the report: it is the file to be checked\n");
    EXPECT_EQ(run.exit_code, 3);
    // Opening the report for writing before the refusal would already have emptied the file, so
    // the content is compared and not just its existence.
    EXPECT_EQ(read_file(dir().path() / "a.xktc"), "not checked");
}

}  // namespace
}  // namespace kestrix::testing
