// Runs with the command-line tests, which the Windows build runs too.
#include "text/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

using namespace std::string_view_literals;
using kestrix::text::terminal_escaped;
using kestrix::text::terminal_quoted;

namespace {

struct Case {
    std::string_view name;
    std::string_view bytes;
    std::string_view quoted;
    std::string_view escaped;
};

// The forms GNU ls prints for the same names on a terminal, but for the empty '' it puts in
// front of a name that begins with an escape and the bidirectional marks it lets through.
constexpr Case cases[] = {
    {"plain", "scan.xktc"sv, "scan.xktc"sv, "scan.xktc"sv},
    {"blanks need no quoting of their own", "a name (2).xktc"sv, "a name (2).xktc"sv, "a name (2).xktc"sv},
    {"a quote is quoted, so that no name reads as the quoted form of another", "it's a name"sv,
     R"('it'\''s a name')"sv, "it's a name"sv},
    {"a name that looks quoted", R"('a'$'\033''b')"sv, R"(\''a'\''$'\''\033'\'\''b'\')"sv, R"('a'$'\033''b')"sv},
    {"screen clear and title", "evil\x1b[2J\x1b]0;pwned\aname.xktc"sv,
     R"('evil'$'\033''[2J'$'\033'']0;pwned'$'\a''name.xktc')"sv, R"(evil\033[2J\033]0;pwned\aname.xktc)"sv},
    {"line feed first", "\nlead"sv, R"($'\n''lead')"sv, R"(\nlead)"sv},
    {"escapes in a row share one group", "a\r\t\vb"sv, R"('a'$'\r\t\v''b')"sv, R"(a\r\t\vb)"sv},
    {"control last", "del\x7f"sv, R"('del'$'\177')"sv, R"(del\177)"sv},
    {"nul byte", "a\0b"sv, R"('a'$'\000''b')"sv, R"(a\000b)"sv},
    {"quote beside a control", "it's\x01"sv, R"('it'\''s'$'\001')"sv, R"(it's\001)"sv},
    {"quote after a control", "\x01'x"sv, R"($'\001'\''x')"sv, R"(\001'x)"sv},
    {"byte that is not UTF-8", "bad\xffname"sv, R"('bad'$'\377''name')"sv, R"(bad\377name)"sv},
    {"cut sequence", "cut\xe2\x80"sv, R"('cut'$'\342\200')"sv, R"(cut\342\200)"sv},
    {"C1 control", "c1\xc2\x85x"sv, R"('c1'$'\302\205''x')"sv, R"(c1\302\205x)"sv},
    {"right-to-left override", "bidi\xe2\x80\xaetxt.xktc"sv, R"('bidi'$'\342\200\256''txt.xktc')"sv,
     R"(bidi\342\200\256txt.xktc)"sv},
    {"isolate", "a\xe2\x81\xa6" "b"sv, R"('a'$'\342\201\246''b')"sv, R"(a\342\201\246b)"sv},
    {"arabic letter mark", "a\xd8\x9c"sv, R"('a'$'\330\234')"sv, R"(a\330\234)"sv},
    {"line separator", "a\xe2\x80\xa8"sv, R"('a'$'\342\200\250')"sv, R"(a\342\200\250)"sv},
    {"letters of other scripts print as they are", "Prüfung_Ωμέγα_日本.xktc"sv, "Prüfung_Ωμέγα_日本.xktc"sv,
     "Prüfung_Ωμέγα_日本.xktc"sv},
    {"a real replacement character prints as it is", "a\xef\xbf\xbd"sv, "a\xef\xbf\xbd"sv, "a\xef\xbf\xbd"sv},
};

}  // namespace

TEST(TerminalText, QuotesAndEscapesNamesAsLsDoes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminal_quoted(c.bytes), c.quoted);
        EXPECT_EQ(terminal_escaped(c.bytes), c.escaped);
    }
}

// The quoted form is what a user pastes: a POSIX shell must read it back as the very bytes.
TEST(TerminalText, AShellReadsTheQuotedFormBackAsTheName) {
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX shell";
#endif
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    for (const Case& c : cases) {
        // Names printed as they are were never meant for a shell; no argument can hold a NUL.
        if (c.quoted == c.bytes || c.bytes.find('\0') != std::string_view::npos) continue;
        SCOPED_TRACE(c.name);
        const std::string command = "bash -c 'printf %s " + [&] {
            // The quoted form goes inside bash -c '...': its own quotes are written as '\''.
            std::string inner;
            for (const char ch : terminal_quoted(c.bytes)) inner += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            return inner;
        }() + "'";
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
        ASSERT_TRUE(pipe);
        std::string got;
        char buf[256];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) got.append(buf, n);
        EXPECT_EQ(got, c.bytes);
    }
}
