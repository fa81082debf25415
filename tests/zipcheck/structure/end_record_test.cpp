#include "zipcheck/structure/end_record.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using testing::ZipBuilder;

ZipBuilder one_entry() { return std::move(ZipBuilder{}.add("a.txt", "hello")); }

std::expected<std::optional<ZipEnd>, ZipError> locate(const testing::Bytes& bytes) {
    MemorySource src(bytes);
    return locate_end_record(src);
}

enum class Want { found, none, error };

struct Case {
    std::string_view name;
    ZipBuilder builder;
    Want want;
    std::uint64_t archive_start = 0;
    bool comment_ends_source = true;
};

TEST(EndRecord, LocatesOrRejectsTheRecord) {
    const std::vector<Case> cases = {
        {"plain archive", one_entry(), Want::found},
        {"ten-byte comment", one_entry().comment("0123456789"), Want::found},
        {"bytes after the comment", one_entry().comment("0123456789").suffix("extra"), Want::found, 0, false},
        {"bytes after a record without comment", one_entry().suffix("xy"), Want::found, 0, false},
        {"cut-off record copy in the last 21 bytes", one_entry().suffix("PK\x05\x06\x00\x00"), Want::none},
        {"no end record", one_entry().no_end_record(), Want::none},
        // The last signature counts, and the bytes right after it are its fields, not other copies.
        {"damaged record copy ending the comment",
         one_entry().comment(std::string("PK\x05\x06", 4) + std::string(18, '\x06')), Want::error},
        {"program stub before the archive", one_entry().prefix("MZ stub program"), Want::found, 15},
        {"zip64 records", one_entry().zip64(), Want::found},
        {"zip64 with a stub", one_entry().zip64().prefix("stub"), Want::found, 4},
        {"zip64 locator naming disk 1", one_entry().zip64().zip64_locator_disk(1), Want::error},
        {"zip64 locator counting two disks", one_entry().zip64().zip64_total_disks(2), Want::error},
        {"directory offset of 2^63", one_entry().zip64().directory_offset(std::uint64_t{1} << 63), Want::error},
        {"directory larger than what precedes it", one_entry().directory_size(1'000'000), Want::error},
        {"directory offset past the record", one_entry().directory_offset(5'000), Want::error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = locate(c.builder.build());
        switch (c.want) {
            case Want::error: EXPECT_FALSE(got.has_value()); break;
            case Want::none:
                ASSERT_TRUE(got.has_value());
                EXPECT_FALSE(got->has_value());
                break;
            case Want::found:
                ASSERT_TRUE(got.has_value());
                ASSERT_TRUE(got->has_value());
                EXPECT_EQ((*got)->archive_start, c.archive_start);
                EXPECT_EQ((*got)->comment_ends_source, c.comment_ends_source);
                EXPECT_EQ((*got)->entry_count, 1u);
                break;
        }
    }
}

TEST(EndRecord, ZipSixtyFourValuesReplaceTheSixteenBitOnes) {
    const auto got = locate(one_entry().zip64().build());
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->entry_count, 1u);
    EXPECT_EQ((*got)->directory_offset, 40u);  // header, name and data of the one entry
}

TEST(EndRecord, LocatorWithoutItsRecordIsAnError) {
    auto bytes = one_entry().zip64().build();
    const auto layout = one_entry().zip64().layout();
    bytes[layout.end_record - 76] = std::byte{'X'};  // the ZIP64 record's signature
    EXPECT_FALSE(locate(bytes).has_value());
}

TEST(EndRecord, OnlyTheLastSignatureInTheTailCounts) {
    // A comment that itself ends with a record-like tail: the last signature is too close to the end.
    const auto bytes = one_entry().comment(std::string("PK\x05\x06", 4) + "short").build();
    const auto got = locate(bytes);
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
}

// The tail is searched from its end for the signature's last byte (or sixteen places at a time for
// its first and last byte, eight at a time for its first): the record is found at every place in a
// block, at both ends of the tail, behind comments full of the signature's bytes that never form it.
TEST(EndRecord, FindsTheRecordAtEveryPlaceInTheTail) {
    const std::string pattern = "\x06\x06K\x05P\x06";  // 'P' is never followed by 'K'
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < 70; ++n) lengths.push_back(n);
    for (std::size_t n = max_comment_len - 40; n <= max_comment_len; ++n) lengths.push_back(n);
    for (const std::size_t comment_len : lengths) {
        SCOPED_TRACE(comment_len);
        std::string comment;
        while (comment.size() < comment_len) comment += pattern;
        comment.resize(comment_len);
        ASSERT_EQ(comment.find(std::string("PK\x05\x06", 4)), std::string::npos);
        const auto got = locate(one_entry().comment(comment).build());
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->entry_count, 1u);
        EXPECT_TRUE((*got)->comment_ends_source);
    }
}

// A record whose directory size, 50 00 00 06, holds the signature's first and last byte twelve
// bytes after its start: that place is tested first and fails, and the record itself is still
// found (and rejected for its size), wherever it lies in a block.
TEST(EndRecord, LooksPastAPlaceInsideTheRecordThatHoldsTheSignaturesEnds) {
    for (std::size_t comment_len = 0; comment_len < 40; ++comment_len) {
        SCOPED_TRACE(comment_len);
        const auto got = locate(one_entry().directory_size(0x0600'0050).comment(std::string(comment_len, 'x')).build());
        EXPECT_FALSE(got.has_value());
    }
}

// Only the last 65,558 bytes are searched: a record whose comment ends more than that before the
// end is not found, one byte less and it is.
TEST(EndRecord, SearchesTheLongestTailThatCanHoldARecord) {
    const std::string comment(max_comment_len, '\x06');
    for (const std::size_t extra : {1uz, 2uz}) {
        SCOPED_TRACE(extra);
        const auto got = locate(one_entry().comment(comment).suffix(std::string(extra, 'x')).build());
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->has_value(), extra == 1);
    }
}

TEST(EndRecord, SourcesShorterThanARecordHaveNone) {
    for (const std::string_view s : {"", "PK\x05\x06", "twenty-one bytes long"}) {
        const auto got = locate(testing::to_bytes(s));
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(got->has_value());
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
