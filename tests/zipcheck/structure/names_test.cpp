/*
 * Follows an entry's name from raw bytes to text, then the local header that carries it. Names are
 * decoded as code page 437 or UTF-8 according to a flag bit, compared without decoding where
 * possible, normalized, or taken from a Unicode path block in the extra area. The header tests
 * build small archives with ZipBuilder and read them through a MemorySource, covering bad offsets,
 * a header object reused between reads and sizes held in a ZIP64 extra.
 */
#include "zipcheck/structure/local_header.h"
#include "zipcheck/structure/names.h"

#include "text/cp437.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using testing::to_bytes;
using testing::unicode_path_extra;

TEST(Cp437, MapsTheUpperHalfThroughTheTable) {
    EXPECT_EQ(text::decode_cp437("plain"), "plain");
    // The wanted text mixes two-byte and three-byte UTF-8 sequences: 0x80 becomes c3 87, while
    // 0xb0 becomes e2 96 91.
    EXPECT_EQ(text::decode_cp437("\x80\x9b\xb0\xe1\xfe\xff"), "\xc3\x87\xc2\xa2\xe2\x96\x91\xc3\x9f\xe2\x96\xa0\xc2\xa0");
}

TEST(EntryNames, DecodeStrictlyOrLenientlyUnderTheUtf8Flag) {
    // The byte 0xff can't occur in UTF-8, so with flag bit 11 set strict decoding gives nothing
    // and lenient puts U+FFFD in its place. With the bit clear the same byte is code page 437's
    // no-break space, and even strict decoding succeeds.
    const auto bad = to_bytes("a\xff");
    EXPECT_EQ(decode_entry_name(bad, 1u << 11, NameDecoding::strict), std::nullopt);
    EXPECT_EQ(decode_entry_name(bad, 1u << 11, NameDecoding::lenient), "a\xef\xbf\xbd");
    EXPECT_EQ(decode_entry_name(bad, 0, NameDecoding::strict), "a\xc2\xa0");
}

struct DecodesToCase {
    std::string_view label;
    std::string_view raw;
    std::uint16_t flags;
    NameDecoding decoding;
    std::string_view name;
};

// The answer is found without decoding wherever it can be; it must be what decoding would say.
TEST(EntryNames, DecodesToAgreesWithDecoding) {
    constexpr std::uint16_t utf8 = 1u << 11;
    const std::vector<DecodesToCase> cases = {
        {"ASCII", "a/b.txt", 0, NameDecoding::strict, "a/b.txt"},
        {"ASCII, other name", "a/b.txt", utf8, NameDecoding::lenient, "a/b.tx"},
        {"code page 437", "caf\x82", 0, NameDecoding::strict, "caf\xc3\xa9"},
        {"code page 437 read as its bytes", "caf\x82", 0, NameDecoding::lenient, "caf\x82"},
        {"code page 437, name one character longer", "caf\x82", 0, NameDecoding::strict, "caf\xc3\xa9s"},
        {"code page 437, name one byte short", "caf\x82", 0, NameDecoding::strict, "caf\xc3"},
        {"code page 437, three-byte character", "\xb0x", 0, NameDecoding::strict, "\xe2\x96\x91x"},
        {"valid UTF-8", "caf\xc3\xa9", utf8, NameDecoding::strict, "caf\xc3\xa9"},
        {"invalid UTF-8, strict", "a\xff", utf8, NameDecoding::strict, "a\xff"},
        {"invalid UTF-8, lenient", "a\xff", utf8, NameDecoding::lenient, "a\xef\xbf\xbd"},
        {"invalid UTF-8, lenient, as its bytes", "a\xff", utf8, NameDecoding::lenient, "a\xff"},
    };
    for (const DecodesToCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto raw = to_bytes(c.raw);
        const auto decoded = decode_entry_name(raw, c.flags, c.decoding);
        // The wanted answer is computed from decode_entry_name, not stored in the table. A name
        // that strict decoding refuses must match nothing, not even its own raw bytes.
        EXPECT_EQ(decodes_to(raw, c.flags, c.decoding, c.name), decoded && *decoded == c.name);
    }
    // Each row above that should match does.
    EXPECT_TRUE(decodes_to(to_bytes("caf\x82"), 0, NameDecoding::strict, "caf\xc3\xa9"));
    EXPECT_TRUE(decodes_to(to_bytes("a\xff"), utf8, NameDecoding::lenient, "a\xef\xbf\xbd"));
}

TEST(EntryNames, NormalizingCutsAtNulAndTurnsBackslashes) {
    // The explicit length of 12 carries the NUL and the ".txt" behind it into the string; without
    // it the constructor would stop at the NUL and the cut would go untested.
    EXPECT_EQ(normalize_entry_name(std::string("a\\b.zip\0.txt", 12)), "a/b.zip");
    EXPECT_EQ(normalize_entry_name("x/y"), "x/y");
}

TEST(EntryNames, FindsTheUnicodePathWithoutCheckingIt) {
    auto extra = to_bytes(std::string_view("\x0a\x00\x00\x00", 4));  // an empty unrelated block first
    const auto path = unicode_path_extra(7, 0, "d\xc3\xa9j\xc3\xa0");
    extra.insert(extra.end(), path.begin(), path.end());
    EXPECT_EQ(find_unicode_path(extra), "d\xc3\xa9j\xc3\xa0");
    EXPECT_EQ(find_unicode_path(unicode_path_extra(1, 0, "bad\xff")), "bad\xef\xbf\xbd");
    // Five bytes, a version and a CRC-32, come before the path in this block. It holds only four,
    // so there is no path to return.
    EXPECT_EQ(find_unicode_path(to_bytes(std::string_view("\x75\x70\x04\x00\x01\x02\x03\x04", 8))), std::nullopt);
    // A block cut by the area's end still gives what it holds, and ends the walk.
    EXPECT_EQ(find_unicode_path(to_bytes(std::string_view("\x75\x70\x40\x00\x01\x00\x00\x00\x00" "ab", 11))), "ab");
}

struct LocalCase {
    std::string_view name;
    testing::Bytes bytes;
    std::uint64_t offset;
    bool valid;
};

TEST(LocalHeader, AcceptsOnlyHeadersThatFitTheSource) {
    const auto good = testing::ZipBuilder{}.add("a.txt", "hi").build();
    auto long_name = testing::ZipBuilder{}.add(std::string(4097, 'n'), "hi").build();
    auto no_name = testing::ZipBuilder{}.add("", "hi").build();
    // The fixed part of a local header is 30 bytes, so 33 bytes leave three of the five in
    // "a.txt".
    const auto cut = testing::Bytes(good.begin(), good.begin() + 33);
    // In the last row, adding the 30-byte header to the offset would wrap to 19, which lies inside
    // the source, so a plain sum would pass a bounds check.
    const std::vector<LocalCase> cases = {
        {"valid", good, 0, true},
        {"wrong signature", good, 1, false},
        {"name of 4,097 bytes", long_name, 0, false},
        {"empty name", no_name, 0, false},
        {"name running off the source", cut, 0, false},
        {"offset near 2^64", good, std::numeric_limits<std::uint64_t>::max() - 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource src(c.bytes);
        const auto got = read_local_header(src, c.offset);
        // A header that doesn't fit is an empty optional inside a successful result; the outer
        // error is not used for it.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->has_value(), c.valid);
    }
}

// A walk reads every entry's header into one header: what a longer name or an extra left
// behind must not show through the next, shorter one.
TEST(LocalHeader, ReadIntoAReusedHeaderKeepsNothingOfTheLastOne) {
    const testing::ZipBuilder zip = testing::ZipBuilder{}
                                        .add("a-rather-long-first-name.txt", "one")
                                        .local_extra(testing::unicode_path_extra(1, 0, "x"))
                                        .add("b", "two!")
                                        .add("c", "three");
    const auto bytes = zip.build();
    // Offsets come from the same builder as the bytes, so they point at the headers just built.
    const auto offsets = zip.layout().local_offsets;
    MemorySource src(bytes);
    LocalHeader h;
    ASSERT_EQ(read_local_header_into(src, offsets[0], h), true);
    ASSERT_EQ(read_local_header_into(src, offsets[1], h), true);
    EXPECT_EQ(as_chars(h.name), "b");
    EXPECT_TRUE(h.extra.empty());
    EXPECT_EQ(h.compressed_size, 4u);
    // 30 fixed bytes plus a one-byte name and no extra; a leftover name or extra length would make
    // this larger.
    EXPECT_EQ(h.total_len(), 31u);
    // One byte further on the signature no longer matches. The failed read sits between two good
    // ones to show that the header can still be filled afterwards.
    EXPECT_EQ(read_local_header_into(src, offsets[1] + 1, h), false);
    ASSERT_EQ(read_local_header_into(src, offsets[2], h), true);
    EXPECT_EQ(as_chars(h.name), "c");
    EXPECT_EQ(h.crc32, testing::crc32_of("three"));
}

// Both 32-bit sizes are set to 0xFFFFFFFF, the marker that sends the reader to the ZIP64 block.
// That block stores the uncompressed size first, so 7 and 9 must arrive in that order; two
// different numbers make a swap visible.
TEST(LocalHeader, TakesItsSizesFromItsOwnZip64Extra) {
    const auto bytes = testing::ZipBuilder{}
                           .add("a", "hi")
                           .local_compressed_size(0xFFFFFFFF)
                           .uncompressed_size(0xFFFFFFFF)
                           .local_extra(testing::zip64_extra({7, 9}))
                           .build();
    MemorySource src(bytes);
    const auto got = read_local_header(src, 0);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->uncompressed_size, 7u);
    EXPECT_EQ((*got)->compressed_size, 9u);
}

}  // namespace
}  // namespace kestrix::zipcheck
