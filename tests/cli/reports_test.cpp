/*
 * Runs the real program in temporary folders and compares its reports, summary lines and exit
 * codes with exact texts. Each test fills a TempDir, calls run_kestrix and reads the result from
 * the captured streams or from the report written into that folder. Rows go to standard output or
 * to the file given with -o, while messages and the summary go to standard error. The exit codes
 * expected here are 0 when nothing needs a check, 1 for a risk, 3 for something unreadable or a
 * failed report, and 4 when no supported file is found.
 */
#include "cli/program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

// The first three bytes are the UTF-8 byte order mark. The literal needs no split after \xBF
// because 's' is no hexadecimal digit; zstd_frame below is split since its digits would otherwise
// be read into the escape.
constexpr std::string_view csv_start = "\xEF\xBB\xBFstatus,file,type,size_bytes\n";

// Bytes that are no ZIP under a container extension: every engine state checks these as
// "check not possible", so the tests below need no verdict of the engine.
constexpr std::string_view no_zip = "no zip";

// Two more of the engine's plainest rules: an empty plain file needs no check, and a zstd
// frame in a plain file is a risk.
constexpr std::string_view zstd_frame = "\x28\xB5\x2F\xFD" "0123456789";

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
// Each name exercises one CSV rule: a leading '-' or '=' gets an apostrophe so that a spreadsheet
// does not take the cell for a formula, a comma puts the cell in quotes, and a quote inside it is
// doubled.
TEST(CsvReport, IsWrittenByteForByteWithGuardQuotingAndAMissingSize) {
    const TempDir dir;
    open_to_everyone(dir.path());
    dir.write("-data.xktc", "abc");
    dir.write("=1+1.xktc", "abcde");
    dir.write("a,b.xktc", no_zip);
    dir.write("q\"x.xktc", "");
    dir.write("sub/deep.xktt", "1234567");
    dir.write("notes.txt", "other type");
    dir.make_dir("locked");
    // With no permissions the folder cannot be listed, which holds only for an ordinary user: a
    // superuser would get past it, hence the unprivileged run.
    fs::permissions(dir.path() / "locked", fs::perms::none);

    const auto run = run_kestrix({"folder", ".", "-r", "-o", "report.csv"}, {.cwd = dir.path(), .unprivileged = true});
    EXPECT_EQ(run.out, "");
    // The six are the five container files and the locked folder, which counts as one entry that
    // could not be checked; notes.txt appears only in the parentheses.
    EXPECT_EQ(run.err,
              "kestrix: 6 files: 0 security check passed, 0 potential risk detected, 6 check not possible "
              "(1 file of another type)\n");
    EXPECT_EQ(run.exit_code, 3);
    // The locked folder has neither type nor size, so both cells stay empty, whereas the empty
    // file shows a real 0. The other sizes are the byte counts written above, such as 6 for "no
    // zip".
    EXPECT_EQ(read_file(dir.path() / "report.csv"), std::string(csv_start) +
                                                        "check_not_possible,'-data.xktc,XKTC,3\n"
                                                        "check_not_possible,'=1+1.xktc,XKTC,5\n"
                                                        "check_not_possible,\"a,b.xktc\",XKTC,6\n"
                                                        "check_not_possible,locked,,\n"
                                                        "check_not_possible,\"q\"\"x.xktc\",XKTC,0\n"
                                                        "check_not_possible,sub/deep.xktt,XKTT,7\n");
}
#endif

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
TEST(CsvReport, ShowsANameThatIsNoTextWithAReplacementAndStillReadsTheFile) {
    const TempDir dir;
    // The byte 0xFF never occurs in UTF-8, so this name cannot be decoded as text.
    dir.write("scan\xff.xktc", no_zip);
    const auto run = run_kestrix({"folder", ".", "-o", "report.csv"}, {.cwd = dir.path()});
    // EF BF BD is U+FFFD in UTF-8: one bad byte becomes one replacement character in the shown
    // name only, and the size of 6 still comes from the file under its real name.
    EXPECT_EQ(read_file(dir.path() / "report.csv"),
              std::string(csv_start) + "check_not_possible,scan\xEF\xBF\xBD.xktc,XKTC,6\n")
        << "the size shows that the file itself was reached";
    EXPECT_EQ(run.exit_code, 3);
}
#endif

TEST(CsvReport, OfAFolderWithoutNorlithFilesHoldsTheHeaderOnly) {
    const TempDir dir;
    // Because the old text is longer than the bare header, a report written over it without
    // truncation would leave a tail that the exact comparison at the end catches.
    dir.write("report.csv", "an old report, longer than the new one will be\n");
    dir.write("readme.txt", "x");
    const auto run = run_kestrix({"folder", ".", "-o", "report.csv"}, {.cwd = dir.path()});
    // The folder holds report.csv and readme.txt, yet the count is 1.
    EXPECT_EQ(run.err, "kestrix: no NORLITH files found in the folder (1 file of another type)\n")
        << "the report itself is not counted";
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(read_file(dir.path() / "report.csv"), csv_start);
}

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
// The longest label, sub/b.xktt, has 10 characters, and two blanks follow it, so every status
// starts after 12. The two umlauts take four bytes but count as two characters: 7 characters and 5
// blanks. The single three-byte character gives 6 characters and 6 blanks, the same as a.xktc.
TEST(TextReport, AlignsTheLabelsByCharacters) {
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    dir.write("sub/b.xktt", no_zip);
    dir.write("\xC3\xA4\xC3\xB6.xktc", no_zip);
    dir.write("\xE6\x96\x87.xktc", no_zip);
    const auto run = run_kestrix({"folder", ".", "--recursive"}, {.cwd = dir.path()});
    EXPECT_EQ(run.out,
              "a.xktc      Check not possible\n"
              "sub/b.xktt  Check not possible\n"
              "\xC3\xA4\xC3\xB6.xktc     Check not possible\n"
              "\xE6\x96\x87.xktc      Check not possible\n");
    EXPECT_EQ(run.err, "kestrix: 4 files: 0 security check passed, 0 potential risk detected, 4 check not possible\n");
    EXPECT_EQ(run.exit_code, 3);
}
#endif

// With no supported file there are no rows, so standard output stays empty, and the message
// changes with the number of other files: no parentheses for none, singular for one, plural from
// two on.
TEST(Summary, CountsFilesOfOtherTypes) {
    struct Case {
        std::string_view name;
        std::vector<std::string_view> files;
        std::string_view err;
    };
    const Case cases[] = {
        {"nothing at all", {}, "kestrix: no NORLITH files found in the folder\n"},
        {"one other file", {"readme.txt"}, "kestrix: no NORLITH files found in the folder (1 file of another type)\n"},
        {"two other files", {"readme.txt", "data.zip"},
         "kestrix: no NORLITH files found in the folder (2 files of other types)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        for (auto f : c.files) dir.write(f, "x");
        // The folder is passed by its full path here, not as "." with a working directory as in
        // the CSV tests.
        const auto run = run_kestrix({"folder", dir.path().string()});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 4);
    }
}

TEST(FolderRun, AnEmptyIncludeListAdmitsEverySupportedFile) {
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    dir.write("b.xktb", no_zip);
    dir.write("c.txt", "x");
    const std::string want = "a.xktc  Check not possible\nb.xktb  Check not possible\n";
    // Only the first element spells out its type: the list's element type is deduced from it, and
    // the other two braced lists then convert to it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"folder", ".", "-i", ""},
                                                 {"folder", ".", "-i", "*.*"},
                                                 {"folder", "."}}) {
        // The last argument differs in each round ("", "*.*" and "."), so it is enough to tell
        // which spelling failed.
        SCOPED_TRACE(args.back());
        const auto run = run_kestrix(args, {.cwd = dir.path()});
        EXPECT_EQ(run.out, want);
        // c.txt stays a file of another type even under "*.*": the pattern narrows the supported
        // types and does not add to them.
        EXPECT_EQ(run.err,
                  "kestrix: 2 files: 0 security check passed, 0 potential risk detected, 2 check not possible "
                  "(1 file of another type)\n");
    }
}

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
// The expected order is the project file, then [kt-data] before [kt-project], with scan2 before
// scan10 because digits compare as numbers; a plain character comparison would put scan10 first.
// other.xktc lies beside the project but in none of its folders, so it is not among the four
// files.
TEST(FileRun, ListsAProjectFileFirstThenItsFolders) {
    const TempDir dir;
    dir.write("housing.ktl", "<?xml version=\"1.0\"?><project/>\n");
    dir.write("[kt-project] housing/notes.txt", "notes\n");
    dir.write("[kt-data] housing/scan10.xktc", no_zip);
    dir.write("[kt-data] housing/scan2.xktc", no_zip);
    dir.write("other.xktc", no_zip);
    const auto run = run_kestrix({"file", "housing.ktl"}, {.cwd = dir.path()});
    const std::vector<std::string_view> files = {"housing.ktl", "[kt-data] housing/scan2.xktc",
                                                 "[kt-data] housing/scan10.xktc", "[kt-project] housing/notes.txt"};
    std::vector<std::string_view> lines;
    // Splits the output into views of run.out, which must therefore outlive them.
    for (std::string_view rest = run.out; !rest.empty();) {
        const auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        // A last line without a line feed gives npos; without this case, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // This must stop the test on a mismatch, since the lines below are read by index.
    ASSERT_EQ(lines.size(), files.size()) << run.out;
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(lines[i].starts_with(files[i])) << lines[i];
    // The longest label, that of notes.txt, has 30 characters, so statuses start after 32; this
    // label has 28 and gets 4 blanks.
    EXPECT_EQ(lines[1], "[kt-data] housing/scan2.xktc    Check not possible");
    EXPECT_TRUE(run.err.starts_with("kestrix: 4 files: ")) << run.err;
    EXPECT_EQ(run.exit_code, 3) << "the unreadable scans count; nothing is suspicious";
}
#endif

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
// /dev/full opens normally but refuses each write with "no space left", so the failure shows up
// only once the report is being written. The rows then have to appear on standard output, complete
// and aligned to the longest label (18 characters plus 2 blanks).
TEST(ReportErrors, AFailedCsvReportIsRepeatedAsTextAfterTheRun) {
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    dir.write("sub/long-name.xktc", no_zip);
    const auto run = run_kestrix({"folder", ".", "-r", "-o", "/dev/full"}, {.cwd = dir.path()});
    EXPECT_EQ(run.out,
              "a.xktc              Check not possible\n"
              "sub/long-name.xktc  Check not possible\n");
    // The write error comes before the summary, which stays the last line.
    EXPECT_EQ(run.err,
              "kestrix: cannot write the report: No space left on device\n"
              "kestrix: 2 files: 0 security check passed, 0 potential risk detected, 2 check not possible\n");
    EXPECT_EQ(run.exit_code, 3);
}
#endif

#ifndef _WIN32  // POSIX names, separators and error texts; the Windows twins are in win32/
// Writing to a pipe without a reader raises SIGPIPE, which kills a process by default. A signal of
// 0 shows that the program lived on to report the error and finish its run.
TEST(ReportErrors, AStdoutThatCannotBeWrittenIsAnErrorNotADeath) {
    struct Case {
        std::string_view name;
        Stdout out;
        std::string_view error;
    };
    const Case cases[] = {
        {"a broken pipe", Stdout::broken_pipe, "Broken pipe"},
        {"a full device", Stdout::full_device, "No space left on device"},
        {"a closed stdout", Stdout::closed, "Bad file descriptor"},
    };
    // One folder serves all three cases, because none of these runs is told to write a file into
    // it.
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    dir.write("b.xktc", no_zip);
    const std::string summary =
        "kestrix: 2 files: 0 security check passed, 0 potential risk detected, 2 check not possible\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_kestrix({"folder", "."}, {.cwd = dir.path(), .out = c.out});
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exit_code, 3);
        const std::string prefix = "kestrix: cannot write the report: ";
        // Both checks must hold before the text between prefix and summary is cut out: with a
        // shorter text, the unsigned length below would wrap around.
        ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
        ASSERT_TRUE(run.err.ends_with(summary)) << run.err;
        const auto error = run.err.substr(prefix.size(), run.err.size() - prefix.size() - summary.size());
        EXPECT_EQ(error, std::string(c.error) + "\n");
        // Two files mean two rows that cannot be written, yet the error may appear only once.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << "one message, however many rows failed";
    }
}
#endif

// On POSIX a newly opened file gets the lowest free descriptor. With standard error closed that
// can be number 2, and the summary would then land inside the CSV file; the exact comparison rules
// this out.
TEST(ReportErrors, AClosedStderrNeverLetsMessagesIntoTheCsvReport) {
    const TempDir dir;
    dir.write("a.xktc", no_zip);
    const auto run = run_kestrix({"folder", ".", "-o", "report.csv"}, {.cwd = dir.path(), .stderr_closed = true});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(read_file(dir.path() / "report.csv"), std::string(csv_start) + "check_not_possible,a.xktc,XKTC,6\n");
}

// A risk (1) outranks an unreadable file or a failed report (3), which outranks a clean run (0).
// The last two cases repeat earlier ones with a report that cannot be written: 0 turns into 3,
// while 1 stays 1.
TEST(ExitCodes, FollowTheWorstStatusAlsoWhenTheReportFails) {
    struct Case {
        std::string_view name;
        std::vector<std::pair<std::string_view, std::string_view>> files;
        std::vector<std::string> options;
        int exit_code;
        std::string_view summary;
    };
    const Case cases[] = {
        {"nothing to check", {{"empty.ktl", ""}}, {}, 0,
         "1 files: 0 security check passed, 0 potential risk detected, 1 check not required"},
        {"unreadable beats not required", {{"empty.ktl", ""}, {"b.xktc", no_zip}}, {}, 3,
         "2 files: 0 security check passed, 0 potential risk detected, 1 check not required, 1 check not possible"},
        {"a risk beats unreadable", {{"risk.ktl", zstd_frame}, {"b.xktc", no_zip}}, {}, 1,
         "2 files: 0 security check passed, 1 potential risk detected, 1 check not possible"},
        {"a failed report without a risk", {{"empty.ktl", ""}}, {"-o", "/dev/full"}, 3,
         "1 files: 0 security check passed, 0 potential risk detected, 1 check not required"},
        {"a failed report with a risk", {{"risk.ktl", zstd_frame}, {"b.xktc", no_zip}}, {"-o", "/dev/full"}, 1,
         "2 files: 0 security check passed, 1 potential risk detected, 1 check not possible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        std::vector<std::string> args = {"folder", dir.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = run_kestrix(args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        // Only the end is compared, because a failed report puts its own message in front of the
        // summary.
        EXPECT_TRUE(run.err.ends_with("kestrix: " + std::string(c.summary) + "\n")) << run.err;
    }
}

}  // namespace
}  // namespace kestrix::testing
