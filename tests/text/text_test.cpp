/*
 * Holds UTF-8 decoding, case mapping and the ASCII helpers to exact results for good and broken
 * bytes. Each row of the decoding table goes through validation, lossy decoding and scalar
 * counting, so the three have to agree on what a broken sequence is. Case mapping follows the full
 * Unicode rules, while the ASCII helpers may touch ASCII letters only.
 */
#include "text/case.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrix::text {
namespace {

struct Utf8Case {
    std::string_view name;
    std::string_view bytes;
    bool valid;
    std::string_view lossy;
    std::size_t scalars;
};

TEST(Utf8, DecodesAndReplacesByTheStrictRules) {
    // The broken rows turn on how many replacements come out. E6 96 is a proper start of a
    // sequence and gives one U+FFFD, but A0 cannot follow ED, so ED A0 80 gives three.
    const Utf8Case cases[] = {
        {"ascii", "abc", true, "abc", 3},
        {"umlaut", "\xC3\xA4", true, "\xC3\xA4", 1},
        {"cjk", "\xE6\x96\x87\xE5\xAD\x97", true, "\xE6\x96\x87\xE5\xAD\x97", 2},
        {"emoji", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", 1},
        {"lone continuation", "a\x80" "b", false, "a\xEF\xBF\xBD" "b", 3},
        {"overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
        {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
        {"truncated three-byte", "\xE6\x96", false, "\xEF\xBF\xBD", 1},
        {"truncated then ascii", "\xE6\x96x", false, "\xEF\xBF\xBDx", 2},
        {"latin-1 byte", "caf\xE9", false, "caf\xEF\xBF\xBD", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(decode_lossy(c.bytes), c.lossy);
        EXPECT_EQ(count_scalars(c.bytes), c.scalars);
    }
}

TEST(Case, MapsWithTheFullUnicodeMapping) {
    EXPECT_EQ(to_upper("xktc"), "XKTC");
    // The sharp s becomes two letters, so a result can hold more characters than its input. The
    // literal is split because the e would otherwise be read into the hex escape.
    EXPECT_EQ(to_upper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(to_upper("\xC3\xA4\xC3\xB6"), "\xC3\x84\xC3\x96");
    EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // İ → i + combining dot above
    EXPECT_EQ(to_lower("\xCE\xA3\xCE\xA3"), "\xCF\x83\xCF\x82");  // final sigma
    EXPECT_EQ(to_lower("KTL"), "ktl");
    EXPECT_EQ(to_upper("@az[`{~ 09.AZ"), "@AZ[`{~ 09.AZ");
    EXPECT_EQ(to_lower("@AZ[`{~ 09.az"), "@az[`{~ 09.az");
    EXPECT_EQ(to_upper(""), "");
    EXPECT_EQ(to_upper("a\xFF"), "A\xEF\xBF\xBD");
}

// The test reads whole words and then one last word that may overlap: a byte of 0x80 or above
// is found wherever it stands, in texts shorter and longer than a word.
TEST(Utf8, IsAsciiFindsAHighByteAtEveryPlace) {
    for (std::size_t len = 0; len <= 25; ++len) {
        const std::string plain(len, 'a');
        EXPECT_TRUE(is_ascii(plain)) << len;
        for (std::size_t at = 0; at < len; ++at) {
            std::string high = plain;
            high[at] = '\x80';
            EXPECT_FALSE(is_ascii(high)) << len << " " << at;
        }
    }
    // The length is passed because a NUL would end the literal early. These two bytes are the ends
    // of the ASCII range.
    EXPECT_TRUE(is_ascii(std::string_view("\0\x7F", 2)));
}

TEST(Case, AsciiHelpersLeaveOtherBytesAlone) {
    EXPECT_EQ(ascii_lower("A.XKTC\xC3\x84"), "a.xktc\xC3\x84");
    EXPECT_TRUE(ascii_iequals("KTL", "ktl"));
    EXPECT_FALSE(ascii_iequals("\xC3\x84", "\xC3\xA4"));
}

}  // namespace
}  // namespace kestrix::text
