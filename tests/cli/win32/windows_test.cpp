// What the command line does differently on Windows: backslashes in displayed paths, absolute
// patterns with a drive letter or "//", paths that begin with "/", UTF-16 arguments that are not
// valid Unicode, and a start without arguments while the window is not part of the build.
#include "cli/program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

// u8string() yields char8_t units, which std::string does not take directly, so they are copied
// over one by one. path::string() would convert through the narrow code page on Windows and could
// fail on names or change them.
std::string utf8(const fs::path& p) {
    const auto u = p.u8string();
    return {u.begin(), u.end()};
}

// Each line needs its "\n": text after the last one is dropped, so "a\nb" gives just "a", and an
// empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The file part of each text line, without the blanks and the label.
std::vector<std::string> files_of(const std::string& out) {
    std::vector<std::string> files;
    // Cuts at the first run of two blanks, so single blanks inside a name stay: "[kt-data]
    // housing\scan2.xktc  Check not possible" gives "[kt-data] housing\scan2.xktc". A line without
    // two blanks in a row is kept whole, because substr() takes npos as "to the end". A sample
    // name must therefore not hold two blanks in a row itself.
    for (const auto& line : lines_of(out)) files.push_back(line.substr(0, line.find("  ")));
    return files;
}

TEST(WindowsExamples, ShowTheSameStatusesWithBackslashes) {
    const auto run = run_kestrix({"folder", "examples", "-r"}, {.cwd = KESTRIX_SOURCE_DIR});
    // The labels start two blanks after the longest name: "[kt-project]
    // housing\housing.ktsettings" has 39 characters, so each label begins after 41. Numbers in
    // names sort by value, which puts scan2 before scan10.
    EXPECT_EQ(run.out,
              "[kt-data] housing\\scan1.xktc             Security check passed\n"
              "[kt-project] housing\\housing.ktsettings  Security check passed\n"
              "[kt-project] housing\\notes.txt           Check not required\n"
              "batch\\2026-11\\scan2.xktb                 Security check passed\n"
              "batch\\2026-11\\scan10.xktb                Security check passed\n"
              "batch\\unpacks_outside.xktc               Potential risk detected\n"
              "damaged.xktc                             Check not possible\n"
              "housing.ktl                              Check not required\n"
              "housing_v3.xktc                          Security check passed\n");
    // The counts add up to the rows above: 5 + 1 + 2 + 1 = 9. The file of another type stands
    // outside that sum and has no row.
    EXPECT_EQ(run.err,
              "kestrix: 9 files: 5 security check passed, 1 potential risk detected, 2 check not required, "
              "1 check not possible (1 file of another type)\n");
    // One file is a potential risk and another could not be checked; the risk decides the exit
    // code. The tests below, where the files can merely not be checked, expect 3.
    EXPECT_EQ(run.exit_code, 1);
}

// Gives each test a fresh folder with four one-byte files. GoogleTest builds a new fixture object
// for each test, so no test sees what another left behind. sub holds both an .xktc and, one level
// deeper, an .xktb, which lets a test tell a pattern on names from the exclusion of a whole
// folder.
class WindowsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("a.xktc", "x");
        dir_.write("sub\\b.xktc", "x");
        dir_.write("sub\\deeper\\c.xktb", "x");
        dir_.write("other\\d.xktc", "x");
    }
    [[nodiscard]] std::string folder() const { return utf8(dir_.path()); }
    [[nodiscard]] ProgramRun check(std::vector<std::string> args) const {
        // Callers pass just the options under test; the command, the absolute folder and "-r" go
        // in front. args is a copy, so the caller's list stays as it was.
        args.insert(args.begin(), {"folder", folder(), "-r"});
        return run_kestrix(args, {.cwd = dir_.path()});
    }

private:
    TempDir dir_;
};

TEST_F(WindowsFolder, TakesAbsolutePatternsInsideTheFolder) {
    struct Case {
        std::string_view name;
        std::string exclude;
        std::vector<std::string> want;
    };
    std::string upper = folder();
    // Changes ASCII letters alone. The bytes of longer UTF-8 sequences are outside 'a' to 'z' and
    // stay, so a temporary path with other letters remains valid text.
    std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    // want lists the files that are left. Excluding the folder sub removes both b.xktc and the
    // deeper c.xktb, whereas "sub\*.xktc" removes b.xktc and leaves c.xktb, which has another
    // extension.
    const Case cases[] = {
        {"a folder by its drive-letter path", folder() + "\\sub", {"a.xktc", "other\\d.xktc"}},
        {"with forward slashes and a trailing one", folder() + "/sub/", {"a.xktc", "other\\d.xktc"}},
        {"in other case", upper + "\\SUB", {"a.xktc", "other\\d.xktc"}},
        {"a path pattern below the folder", folder() + "\\sub\\*.xktc",
         {"a.xktc", "other\\d.xktc", "sub\\deeper\\c.xktb"}},
        {"a file by its path, which then matches by name", folder() + "\\other\\d.xktc",
         {"a.xktc", "sub\\b.xktc", "sub\\deeper\\c.xktb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = check({"-x", c.exclude});
        EXPECT_EQ(files_of(run.out), c.want) << run.err;
        EXPECT_EQ(run.exit_code, 3);  // the samples are no valid containers
    }
}

TEST_F(WindowsFolder, RefusesAbsolutePatternsOutsideTheFolder) {
    // The folder itself counts as outside, with or without a trailing backslash, since no part of
    // the pattern is left below it. The folder's path plus "x" shares its whole text but names a
    // neighbour, so a plain prefix comparison would wrongly accept it. The server paths come in
    // both slash forms.
    const std::string outside[] = {
        folder(), folder() + "\\", folder() + "x\\*.xktc", utf8(fs::path(folder()).parent_path()) + "\\*.xktc",
        "Q:\\Elsewhere\\*.xktc", "//server/share/*.xktc", "\\\\server\\share\\a.xktc",
    };
    for (const auto& part : outside) {
        SCOPED_TRACE(part);
        const auto run = check({"-i", part});
        // The whole of stderr is compared: the pattern comes back exactly as typed, and no summary
        // follows because the run ends before a check.
        EXPECT_EQ(run.err, "kestrix: Invalid pattern \"" + part + "\": not inside the checked folder\n");
        EXPECT_EQ(run.exit_code, 2);
    }
}

TEST_F(WindowsFolder, TakesAPatternThatBeginsWithOneSlashAsRelative) {
    // Only "//" or a drive letter make a pattern absolute on Windows.
    const auto run = check({"-i", "/sub/*.xktc"});
    // Exit code 4 means that the pattern was accepted but selected no file; a refused one would
    // give 2 as in the test above. sub\b.xktc exists, so the folder is not simply empty of
    // candidates.
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_EQ(run.err, "kestrix: no NORLITH files found in the folder\n");
}

TEST(WindowsArguments, TakeArgumentsThatBeginWithASlashAsPaths) {
    // The source folder's path begins with "/" (Wine takes it from the Unix root, Windows from
    // the current drive's); the parser must not take it, or "/r", for an option.
    const std::string examples = std::string(KESTRIX_SOURCE_DIR) + "/examples";
    // Without a leading "/" the run below would pass without testing anything about slashes, so
    // the test stops here in that case.
    ASSERT_TRUE(examples.starts_with('/'));
    const auto run = run_kestrix({"folder", examples, "-r"});
    // Nine rows are the same nine that the examples give by their relative path in the first test.
    EXPECT_EQ(lines_of(run.out).size(), 9u) << run.err;
    EXPECT_EQ(run.exit_code, 1);

    // Were "/r" read as an option, PATH would be missing and the result would be a usage error
    // with exit code 2. The message about the path and the 3 show that it was looked up as a file.
    const auto option_like = run_kestrix({"file", "/r"});
    EXPECT_EQ(option_like.err, "kestrix: Path not found or not readable: /r\n");
    EXPECT_EQ(option_like.exit_code, 3);
}

TEST(WindowsArguments, KeepPathsThatAreNotValidUnicode) {
    TempDir dir;
    // An unpaired surrogate, carried without loss and shown as U+FFFD.
    const auto missing = run_kestrix({"folder", "mis\xED\xA0\x80sing"}, {.cwd = dir.path()});
    EXPECT_EQ(missing.err, "kestrix: Path not found or not readable: mis\xEF\xBF\xBDsing\n");
    EXPECT_EQ(missing.exit_code, 3);

    // Pattern lists must be text.
    const auto pattern = run_kestrix({"folder", ".", "-x", "a\xED\xA0\x80"}, {.cwd = dir.path()});
    EXPECT_EQ(pattern.exit_code, 2);
    EXPECT_NE(pattern.err.find("Usage: kestrix"), std::string::npos) << pattern.err;
}

TEST(WindowsArguments, CheckAFileWhoseNameIsNotValidUnicode) {
    TempDir dir;
    // A sample that passes the check is needed: the label "passed" then proves that the program
    // opened and read the file, not merely that it listed the name.
    const auto sample = read_file(fs::path(KESTRIX_SOURCE_DIR) / "examples" / "housing_v3.xktc");
    ASSERT_TRUE(sample);
    // Built from a wide string, the path keeps the lone surrogate as it is, since wchar_t is the
    // native form on Windows and nothing is converted.
    const fs::path name(std::wstring(L"scan\xD800.xktc"));
    // Share mode 0 keeps others from opening the file while this handle is open, so it has to be
    // closed before the program runs.
    HANDLE h = ::CreateFileW((dir.path() / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // NTFS holds such names; Wine keeps its files under UTF-8 Unix names, which cannot.
    if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system cannot hold the name";
    // WriteFile requires this pointer when no OVERLAPPED structure is given, even though the count
    // is not looked at afterwards.
    DWORD written = 0;
    const BOOL wrote = ::WriteFile(h, sample->data(), static_cast<DWORD>(sample->size()), &written, nullptr);
    ::CloseHandle(h);
    // Asserted after the handle is closed, because a failing ASSERT returns at once and would
    // leave it open.
    ASSERT_TRUE(wrote);

    // The name reaches the program in two ways: here from listing the folder, below from the
    // command line. Both must lead to the same file and the same shown text.
    const auto listed = run_kestrix({"folder", "."}, {.cwd = dir.path()});
    EXPECT_EQ(listed.out, "scan\xEF\xBF\xBD.xktc  Security check passed\n") << listed.err;
    const auto single = run_kestrix({"file", "scan\xED\xA0\x80.xktc"}, {.cwd = dir.path()});
    EXPECT_EQ(single.out, "scan\xEF\xBF\xBD.xktc  Security check passed\n") << single.err;
    EXPECT_EQ(single.exit_code, 0);
}

TEST(WindowsArguments, WriteAReportUnderANameOutsideTheAnsiCodePage) {
    TempDir dir;
    dir.write("a.xktc", "x");
    const auto run = run_kestrix({"folder", ".", "-o", "Bericht \xE2\x82\xAC \xE6\x96\x87.csv"}, {.cwd = dir.path()});
    EXPECT_EQ(run.exit_code, 3) << run.err;
    // The report is looked up by a wide name, so this tests the name on disk. E2 82 AC in the
    // argument is U+20AC and E6 96 87 is U+6587; a detour through a code page without them would
    // have created another name.
    const auto report = read_file(dir.path() / std::wstring(L"Bericht \x20AC \x6587.csv"));
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, "\xEF\xBB\xBFstatus,file,type,size_bytes\ncheck_not_possible,a.xktc,XKTC,1\n");
}

constexpr std::string_view no_zip = "no zip";  // checked as "check not possible" by every engine state

TEST(WindowsReports, ShowAProjectsFoldersWithBackslashes) {
    const TempDir dir;
    dir.write("housing.ktl", "<?xml version=\"1.0\"?><project/>\n");
    dir.write("[kt-project] housing\\notes.txt", "notes\n");
    dir.write("[kt-data] housing\\scan10.xktc", no_zip);
    dir.write("[kt-data] housing\\scan2.xktc", no_zip);
    // Just the project file is named, yet the files of the two folders that carry its name are
    // checked too. The project comes first, and scan2 comes before scan10, although scan10 was
    // written first and would also lead in plain text order.
    const auto run = run_kestrix({"file", "housing.ktl"}, {.cwd = dir.path()});
    EXPECT_EQ(files_of(run.out), (std::vector<std::string>{"housing.ktl", "[kt-data] housing\\scan2.xktc",
                                                           "[kt-data] housing\\scan10.xktc",
                                                           "[kt-project] housing\\notes.txt"}));
    EXPECT_EQ(run.exit_code, 3);
}

TEST(WindowsReports, AlignTheLabelsByCharactersOfWideNames) {
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    dir.write("sub\\b.xktt", no_zip);
    dir.write(fs::path(std::wstring(L"\x00E4\x00F6.xktc")), no_zip);
    dir.write(fs::path(std::wstring(L"\x6587.xktc")), no_zip);
    const auto run = run_kestrix({"folder", ".", "--recursive"}, {.cwd = dir.path()});
    // The longest name, "sub\b.xktt", has 10 characters, so the labels start after 12. The name
    // with two umlauts has 7 characters in 9 bytes and gets 5 blanks; counting bytes would give it
    // 3. The last name has 6 characters in 8 bytes and gets 6 blanks.
    EXPECT_EQ(run.out,
              "a.xktc      Check not possible\n"
              "sub\\b.xktt  Check not possible\n"
              "\xC3\xA4\xC3\xB6.xktc     Check not possible\n"
              "\xE6\x96\x87.xktc      Check not possible\n");
    EXPECT_EQ(run.exit_code, 3);
}

TEST(WindowsReports, WriteTheCsvReportWithBackslashesAndLineFeeds) {
    const TempDir dir;
    dir.write("-data.xktc", "abc");
    dir.write("a,b.xktc", no_zip);
    dir.write("sub\\deep.xktt", "1234567");
    dir.write("notes.txt", "other type");
    const auto run = run_kestrix({"folder", ".", "-r", "-o", "report.csv"}, {.cwd = dir.path()});
    EXPECT_EQ(run.exit_code, 3) << run.err;
    // A leading "-" gets an apostrophe in front, since spreadsheets may take such a cell for a
    // formula, and a name with a comma is quoted. The sizes are those of the contents: "abc" is 3,
    // "no zip" 6 and "1234567" 7 bytes. notes.txt is of another type and has no row.
    EXPECT_EQ(read_file(dir.path() / "report.csv"),
              "\xEF\xBB\xBFstatus,file,type,size_bytes\n"
              "check_not_possible,'-data.xktc,XKTC,3\n"
              "check_not_possible,\"a,b.xktc\",XKTC,6\n"
              "check_not_possible,sub\\deep.xktt,XKTT,7\n");
}

TEST(WindowsReports, AStdoutThatCannotBeWrittenIsAnErrorNotADeath) {
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    dir.write("b.xktc", no_zip);
    const std::string prefix = "kestrix: cannot write the report: ";
    const std::string summary =
        "kestrix: 2 files: 0 security check passed, 0 potential risk detected, 2 check not possible\n";
    // The system's texts for these differ between Windows and Wine; one message is what counts.
    for (const auto out : {Stdout::broken_pipe, Stdout::closed}) {
        SCOPED_TRACE(static_cast<int>(out));
        const auto run = run_kestrix({"folder", "."}, {.cwd = dir.path(), .out = out});
        EXPECT_EQ(run.exit_code, 3);
        // These two ASSERTs must come before the cut below: its length is an unsigned difference,
        // which would wrap around if prefix and summary were not both there.
        ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
        ASSERT_TRUE(run.err.ends_with(summary)) << run.err;
        // What remains between prefix and summary is the system's own text with its line end.
        // Exactly one "\n" in it means the failure was reported once, not once for each of the two
        // rows.
        const auto error = run.err.substr(prefix.size(), run.err.size() - prefix.size() - summary.size());
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
}

TEST(WindowsHelp, NamesTheProgramByTheFileItWasStartedAs) {
    const auto help = run_kestrix({"file", "--help"});
    EXPECT_NE(help.out.find("Usage: kestrix.exe file [OPTIONS] PATH"), std::string::npos) << help.out;

    const TempDir dir;
    const auto copy = dir.path() / "norlith-check.exe";
    // TRUE makes the copy fail if the target exists. The copy gets a name of its own, so the usage
    // text can be told from one with a fixed program name.
    ASSERT_TRUE(::CopyFileW(fs::path(KESTRIX_PROGRAM).c_str(), copy.c_str(), TRUE));
    // The missing PATH provokes the usage text on stderr, whereas "--help" above prints it on
    // stdout.
    const auto error = run_kestrix({"folder"}, {.program = copy});
    EXPECT_NE(error.err.find("Usage: norlith-check.exe folder [OPTIONS] PATH"), std::string::npos) << error.err;
    EXPECT_EQ(error.exit_code, 2);
}

TEST(WindowsEntry, WithoutArgumentsFailsWithTheReasonUntilTheWindowIsBuilt) {
    const auto run = run_kestrix({});
    // Start and end alone are fixed; the reason between them is left open, and it shows in the
    // failure message.
    EXPECT_TRUE(run.err.starts_with("error while running Kestrix Guard: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
}  // namespace kestrix::testing
