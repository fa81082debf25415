// Names someone else chose, printed by the real program on a terminal and on a pipe.
#ifndef _WIN32
#include "program.h"
#include "support/temp_dir.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrix::testing {
namespace {

using namespace std::string_view_literals;

// An empty archive: checked, and passed.
constexpr std::string_view empty_zip = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv;

// One file name in three forms: the bytes it is created with, and what the report must show for it
// on a terminal and on a pipe.
struct Name {
    std::string_view what;
    std::string_view bytes;
    std::string_view on_terminal;
    std::string_view on_pipe;  // the displayed text: a byte that is not UTF-8 is U+FFFD there
};

// On a terminal a name with control bytes, direction marks, bytes that are not UTF-8 or quotes is
// written as a shell would read it: plain runs in single quotes, a quote as \' between them, other
// bytes in octal, so 0x1b becomes $'\033'. Blanks and ü alone need no quotes. The last name
// already looks quoted, and is quoted again so that it can't pass for another. Two literals are
// split after \x9b because the 2 that follows would be read as part of the hex escape.
constexpr Name names[] = {
    {"clears the screen and retitles the window", "evil\x1b[2J\x1b]0;pwned\aname.xktc"sv,
     R"('evil'$'\033''[2J'$'\033'']0;pwned'$'\a''name.xktc')"sv, "evil\x1b[2J\x1b]0;pwned\aname.xktc"sv},
    {"reads backwards", "bidi\xe2\x80\xaetxt.xktc"sv, R"('bidi'$'\342\200\256''txt.xktc')"sv,
     "bidi\xe2\x80\xaetxt.xktc"sv},
    {"line feed", "two\nlines.xktc"sv, R"('two'$'\n''lines.xktc')"sv, "two\nlines.xktc"sv},
    {"carriage return over another name", "fake.xktc\rreal.xktc"sv, R"('fake.xktc'$'\r''real.xktc')"sv,
     "fake.xktc\rreal.xktc"sv},
    {"C1 control sequence introducer", "csi\xc2\x9b" "2J.xktc"sv, R"('csi'$'\302\233''2J.xktc')"sv,
     "csi\xc2\x9b" "2J.xktc"sv},
    {"delete", "del\x7f.xktc"sv, R"('del'$'\177''.xktc')"sv, "del\x7f.xktc"sv},
    {"not UTF-8", "raw\xff.xktc"sv, R"('raw'$'\377''.xktc')"sv, "raw\xef\xbf\xbd.xktc"sv},
    {"another byte that is not UTF-8", "raw\xfe.xktc"sv, R"('raw'$'\376''.xktc')"sv, "raw\xef\xbf\xbd.xktc"sv},
    {"quote and control", "it's\x01.xktc"sv, R"('it'\''s'$'\001''.xktc')"sv, "it's\x01.xktc"sv},
    {"ordinary letters and blanks", "Prüfung 2026.xktc"sv, "Prüfung 2026.xktc"sv, "Prüfung 2026.xktc"sv},
    {"looks like the quoted form of another", R"('x'$'\033''y'.xktc)"sv, R"(\''x'\''$'\''\033'\'\''y'\''.xktc')"sv,
     R"('x'$'\033''y'.xktc)"sv},
};

// The line of a name: the name, blanks up to the label, the label.
[[nodiscard]] bool has_line(const std::string& report, std::string_view name) {
    // With its line end, so that nothing may follow the label.
    const std::string label = "Security check passed\n";
    // Searches the whole report because a name may hold a line feed, so splitting into lines would
    // cut it. A hit in the middle of a line belongs to a longer name and is passed over.
    for (std::size_t at = report.find(name); at != std::string::npos; at = report.find(name, at + 1)) {
        if (at != 0 && report[at - 1] != '\n') continue;
        const std::size_t end = report.find_first_not_of(' ', at + name.size());
        // At least one blank must separate name and label; without it the name found is just the
        // start of a longer one.
        if (end != at + name.size() && report.compare(end, label.size(), label) == 0) return true;
    }
    return false;
}

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        // Each file is an archive without entries, so every name ends with the same passed label
        // and the runs exit with 0.
        for (const Name& n : names) dir.write(std::string(n.bytes), empty_zip);
    }
    TempDir dir;
};

TEST_F(HostileNames, ATerminalSeesEveryNameQuotedAndEscaped) {
    const TerminalRun run = run_on_terminals({"folder", "."}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const Name& n : names) {
        SCOPED_TRACE(n.what);
        EXPECT_TRUE(has_line(run.out, n.on_terminal)) << run.out;
    }
    // Nothing reaches the terminal that it would act on, and the columns line up.
    for (const char c : run.out) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f));
    // The loop above lets bytes from 0x80 up pass, so characters of several bytes that a terminal
    // may act on, here U+202E and U+009B, are searched for on their own.
    EXPECT_EQ(run.out.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos);
    // A byte offset, used below as a column. The two agree as long as the first line of the report
    // holds ASCII alone.
    const std::size_t label_at = run.out.find("Security check passed");
    for (std::size_t line = 0; line < run.out.size(); line = run.out.find('\n', line) + 1) {
        const std::size_t label = run.out.find("Security check passed", line);
        const std::string_view text(run.out.data() + line, label - line);
        std::size_t width = 0;
        // Counts characters, not bytes, by leaving out UTF-8 continuation bytes (10xxxxxx): ü is
        // C3 BC and adds one.
        for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_EQ(width, label_at) << text;
    }
}

TEST_F(HostileNames, APipeGetsTheNamesAsBefore) {
    const ProgramRun run = run_kestrix({"folder", "."}, {.cwd = dir.path()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const Name& n : names) {
        SCOPED_TRACE(n.what);
        EXPECT_TRUE(has_line(run.out, n.on_pipe)) << run.out;
    }
}

TEST_F(HostileNames, ACsvReportKeepsTheNames) {
    const TerminalRun run = run_on_terminals({"folder", ".", "-o", "r.csv"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto csv = read_file(dir.path() / "r.csv");
    ASSERT_TRUE(csv);
    EXPECT_NE(csv->find("evil\x1b[2J"), std::string::npos);
    // The line feed stays in the field as it is; the quotes around the field are what keeps the
    // row together for a CSV reader.
    EXPECT_NE(csv->find("\"two\nlines.xktc\""), std::string::npos);
}

TEST(HostileNamesInMessages, AreEscapedOnATerminalAndKeptOnAPipe) {
    const TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string_view on_terminal;
        std::string_view on_pipe;
    };
    // The hostile text is the last argument in each case. Paths are quoted in the shell's way,
    // while a pattern or an unknown option gets bare octal escapes within the message.
    const Case cases[] = {
        {{"folder", "gone\x1b]0;pwned\a"}, R"(kestrix: Path not found or not readable: 'gone'$'\033'']0;pwned'$'\a')",
         "kestrix: Path not found or not readable: gone\x1b]0;pwned\a"},
        {{"file", "gone\xff"}, R"(kestrix: Path not found or not readable: 'gone'$'\377')",
         "kestrix: Path not found or not readable: gone\xef\xbf\xbd"},
        {{"folder", ".", "-i", "x\x1b[31m["}, R"(kestrix: Invalid pattern "x\033[31m[")", "kestrix: Invalid pattern \"x\x1b[31m[\""},
        {{"folder", ".", "--nope\x1b[2J"}, R"(--nope\033[2J)", "--nope\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TerminalRun on_terminal = run_on_terminals(c.args, dir.path());
        EXPECT_NE(on_terminal.err.find(c.on_terminal), std::string::npos) << on_terminal.err;
        // No escape byte may be left anywhere in the message, not just in the part compared above.
        EXPECT_EQ(on_terminal.err.find('\x1b'), std::string::npos) << on_terminal.err;
        const ProgramRun on_pipe = run_kestrix(c.args, {.cwd = dir.path()});
        EXPECT_NE(on_pipe.err.find(c.on_pipe), std::string::npos) << on_pipe.err;
        EXPECT_EQ(on_terminal.exit_code, on_pipe.exit_code);
    }
}

}  // namespace
}  // namespace kestrix::testing
#endif
