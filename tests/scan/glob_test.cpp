/*
 * Glob patterns are compiled and then run against whole texts, without any files. One table fixes
 * what the dialect matches, another the exact message for each refused pattern. The remaining
 * tests cover very deep nesting, many alternatives in a row, and the query that tells whether a
 * pattern takes everything. Compiling yields either a glob or an error text, so the table tests
 * check which one they have before using it.
 */
#include "scan/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrix::scan {
namespace {

// `want` concerns the whole text: "*.xktc" does not match "a.xktc.bak", although a part of that
// text would fit.
struct MatchCase {
    std::string_view pattern;
    std::string_view text;
    bool want;
};

TEST(Glob, MatchesTheDialect) {
    const MatchCase cases[] = {
        {"*", "", true},
        {"*", "sub/deep/a.xktc", true},
        {"*.xktc", "a.xktc", true},
        {"*.xktc", "a.xktc.bak", false},
        {"*.xktc", "sub/a.xktc", true},  // the asterisk crosses "/"
        {"sub/*.xktc", "sub/a.xktc", true},
        {"sub/*.xktc", "sub/deeper/a.xktc", true},
        {"sub/*.xktc", "other/sub/a.xktc", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a/c", true},
        {"**", "a/b/c", true},
        {"**/a.xktc", "a.xktc", true},
        {"**/a.xktc", "x/y/a.xktc", true},
        {"**/a.xktc", "xa.xktc", false},
        {"sub/**", "sub/a/b.xktc", true},
        {"sub/**", "subway/a.xktc", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"**/**", "anything/at/all", true},
        {"[abc].xktc", "b.xktc", true},
        {"[abc].xktc", "d.xktc", false},
        {"[a-c]1", "b1", true},
        {"[!a-c]1", "d1", true},
        {"[!a-c]1", "b1", false},
        {"[^a-c]1", "b1", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[{]", "{", true},
        {"[}]", "}", true},
        {"{a,b}.xktc", "b.xktc", true},
        {"{a,b}.xktc", "c.xktc", false},
        {"{a,}x", "x", true},
        {"{a,{b,c{d,e}}}", "ce", true},
        {"{a,{b,c{d,e}}}", "c", false},
        {"{*.xktc,*.xktt}", "scan.xktt", true},
        {"{**/x,y}", "a/b/x", true},
        {"a,b", "a,b", true},  // a comma outside braces is plain text
        {"SCAN.XKTC", "scan.xktc", true},
        {"scan.xktc", "SCAN.XKTC", true},
        {"[A-Z]1", "k1", true},
        {"[a-z]1", "K1", true},
        {"\xC3\x84pfel", "\xC3\xA4PFEL", true},               // Äpfel, äPFEL
        {"[\xC3\x84]", "\xC3\xA4", true},                     // [Ä], ä
        {"stra\xC3\x9F" "e", "STRASSE", false},               // ß is one character, SS two
        {"*\xE6\x96\x87*", "a\xE6\x96\x87z", true},           // CJK in the middle
        {"a*b*c*d*e*f*g", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.text));
        auto glob = Glob::compile(c.pattern);
        // The text after << is evaluated only when the assertion fails, so error() is not called
        // on a glob that compiled.
        ASSERT_TRUE(glob) << glob.error();
        EXPECT_EQ(glob->matches(c.text), c.want);
    }
}

TEST(Glob, RejectsBadSyntaxWithTheMatchersMessages) {
    // "[]" is unclosed because its "]" is taken as a member. In "{a,{b}" the one closing brace
    // ends the inner group and leaves the outer open. Ranges compare characters, not bytes, so the
    // message shows the two-byte letter whole.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[abc", "unclosed character class; missing ']'"},
        {"[]", "unclosed character class; missing ']'"},
        {"[!", "unclosed character class; missing ']'"},
        {"[z-a]", "invalid range; 'z' > 'a'"},
        {"[\xC3\xB6-a]", "invalid range; '\xC3\xB6' > 'a'"},
        {"a}", "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
        {"{a,b", "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
        {"{a,{b}", "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
        {"a**", "invalid use of **; must be one path component"},
        {"**a", "invalid use of **; must be one path component"},
        {"a/**b", "invalid use of **; must be one path component"},
        {"***", "invalid use of **; must be one path component"},
        {"{a**,b}", "invalid use of **; must be one path component"},
    };
    for (const auto& [pattern, want] : cases) {
        SCOPED_TRACE(pattern);
        auto glob = Glob::compile(pattern);
        // Must stop the test here, since error() may not be called on an expected that holds a
        // value.
        ASSERT_FALSE(glob);
        EXPECT_EQ(glob.error(), want);
    }
}

TEST(Glob, DeepNestingCompilesWithoutRecursion) {
    std::string pattern;
    // Three levels would give "{a,{a,{a,b}}}", which takes "a" or "b" but never both together. At
    // 20000 levels, a call per level could exhaust the stack.
    for (int i = 0; i < 20000; ++i) pattern += "{a,";
    pattern += "b";
    for (int i = 0; i < 20000; ++i) pattern += "}";
    auto glob = Glob::compile(pattern);
    ASSERT_TRUE(glob) << glob.error();
    EXPECT_TRUE(glob->matches("b"));
    EXPECT_TRUE(glob->matches("a"));
    EXPECT_FALSE(glob->matches("ab"));
}

TEST(Glob, ManyAlternativesDoNotMultiply) {
    // Expanding these alternatives would give 2^40 patterns.
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "{a,b}";
    auto glob = Glob::compile(pattern);
    ASSERT_TRUE(glob);
    // Each group takes exactly one letter, so 40 letters fit and 41 are one too many, whichever
    // letters they are.
    EXPECT_TRUE(glob->matches(std::string(40, 'b')));
    EXPECT_FALSE(glob->matches(std::string(41, 'a')));
}

TEST(Glob, OnlyStarsMatchEverything) {
    EXPECT_TRUE(Glob::compile("*")->matches_everything());
    EXPECT_TRUE(Glob::compile("**")->matches_everything());
    EXPECT_FALSE(Glob::compile("*.*")->matches_everything());
    EXPECT_FALSE(Glob::compile("**/*")->matches_everything());
}

}  // namespace
}  // namespace kestrix::scan
