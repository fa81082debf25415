/*
 * Checks two ways of carrying UTF-16 into bytes and back. The bytes functions keep a lone
 * surrogate as a three-byte sequence, so a wide name survives the round trip; the UTF-8 functions
 * put U+FFFD in its place, so their output is valid text.
 */
#include "text/utf16.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrix::text {
namespace {

struct WideCase {
    std::string_view name;
    std::u16string wide;
    std::string bytes;  // bytes_from_wide
    std::string text;   // utf16_to_utf8
};

TEST(Utf16, CarriesWideNamesWithoutLossAndShowsThemWithReplacement) {
    // The lone D800 shows the difference: its bytes form is ED A0 80, its text form EF BF BD. A
    // proper pair such as D83D DE00 gives the same four bytes in both.
    const WideCase cases[] = {
        {"ascii", u"scan.xktc", "scan.xktc", "scan.xktc"},
        {"umlaut and euro", u"\u00E4\u20AC", "\xC3\xA4\xE2\x82\xAC", "\xC3\xA4\xE2\x82\xAC"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xED\xA0\x80" "b",
         "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate at the end", std::u16string(u"a") + char16_t(0xDFFF), "a\xED\xBF\xBF", "a\xEF\xBF\xBD"},
        {"low before high is no pair", {char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", u"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes_from_wide(c.wide), c.bytes);
        // Only the bytes form is taken back, since U+FFFD no longer tells which surrogate it
        // replaced.
        EXPECT_EQ(wide_from_bytes(c.bytes), c.wide);
        EXPECT_EQ(utf16_to_utf8(c.wide), c.text);
        EXPECT_TRUE(is_valid_utf8(c.text));
    }
}

TEST(Utf16, ReplacesBytesThatNoWideNameCouldHaveMade) {
    EXPECT_EQ(wide_from_bytes("caf\xE9"), u"caf\uFFFD");
    EXPECT_EQ(wide_from_bytes("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
    // Strict UTF-8 for text: an encoded surrogate is no text.
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), u"\U0001F600");
}

}  // namespace
}  // namespace kestrix::text
