#include "zipcheck/archive/walk.h"

#include "zipcheck/archive/finding_list.h"

#include "../structure/outcome_text.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace kestrix::zipcheck {
namespace {

using testing::LeWriter;
using testing::zip64_extra;
using testing::ZipBuilder;

constexpr std::uint64_t near_max = std::numeric_limits<std::uint64_t>::max() - 2;

std::string walk(const testing::Bytes& bytes) {
    MemorySource src(bytes);
    return test::outcome_text(walk_archive(src, 0));
}

struct Case {
    std::string_view name;
    ZipBuilder zip;
    std::string_view want;
};

// Whatever a file declares, the walk ends with an answer and reserves no more than the file holds.
TEST(HostileArchives, ForgedSizesAndOffsetsEndInFindings) {
    const std::string inner = ZipBuilder{}.add("a.txt", "x").build_string();
    const std::vector<Case> cases = {
        {"ZIP64 sizes near 2^64 on a nested archive",
         ZipBuilder{}.add("x.zip", inner).compressed_size(0xFFFFFFFF).uncompressed_size(0xFFFFFFFF)
             .central_extra(zip64_extra({near_max, near_max})),
         "risk:header-size-mismatch@x.zip | risk:nested-unverifiable@x.zip"},
        {"ZIP64 uncompressed size near 2^64, stored sizes honest elsewhere",
         ZipBuilder{}.add("x.zip", inner).uncompressed_size(0xFFFFFFFF).central_extra(zip64_extra({near_max})),
         "risk:nested-unverifiable@x.zip"},
        {"deflated entry claiming near 2^64 bytes",
         ZipBuilder{}.add("x.zip", inner, ZipBuilder::deflate).uncompressed_size(0xFFFFFFFF)
             .central_extra(zip64_extra({near_max})),
         "not_checked:nested-too-large@x.zip"},
        {"local header offset near 2^64",
         ZipBuilder{}.add("a.txt", "x").local_offset(0xFFFFFFFF).central_extra(zip64_extra({near_max})),
         "risk:missing-local-header@a.txt | info:sfx-stub@ | risk:hidden-local-header@a.txt"},
        {"local offset past the end", ZipBuilder{}.add("a.txt", "x").local_offset(0x7FFFFFFF), "risk:missing-local-header@a.txt | info:sfx-stub@ | risk:hidden-local-header@a.txt"},
        {"compressed size running over the next entry",
         ZipBuilder{}.add("x.zip", inner).compressed_size(0x7FFFFFFF).add("b.txt", "y"),
         "risk:nested-unverifiable@x.zip"},
        {"entry claiming far less than its stream holds",
         ZipBuilder{}.add("x.zip", std::string(1 << 20, '\0'), ZipBuilder::deflate).uncompressed_size(100), "risk:nested-unverifiable@x.zip"},
        {"ZIP64 directory size near 2^64", ZipBuilder{}.add("a.txt", "x").zip64().directory_size(near_max), "unreadable:damaged-end-record"},
        {"ZIP64 directory offset near 2^63", ZipBuilder{}.add("a.txt", "x").zip64().directory_offset((1ull << 63) - 1),
         "unreadable:damaged-end-record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.zip.build()), c.want);
    }
}

// One local header and a crowd of central entries that all point at it. (The benchmark walks a
// million; this size keeps the sanitizer build quick.)
TEST(HostileArchives, ACrowdOfEntriesOnOneHeaderIsWalkedOnce) {
    constexpr std::uint32_t count = 200'000;
    LeWriter w;
    w.raw("PK\x03\x04").u16(20).u16(0).u16(0).u32(0).u32(testing::crc32_of("x")).u32(1).u32(1).u16(1).u16(0);
    w.raw("a").raw("x");
    LeWriter record;
    record.raw("PK\x01\x02").u16(20).u16(20).u16(0).u16(0).u32(0).u32(testing::crc32_of("x")).u32(1).u32(1);
    record.u16(1).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).raw("a");
    testing::Bytes bytes = w.take();
    const auto directory_start = static_cast<std::uint32_t>(bytes.size());
    for (std::uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    const auto directory_size = static_cast<std::uint32_t>(bytes.size()) - directory_start;
    LeWriter end;
    end.raw("PK\x05\x06").u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u32(directory_size).u32(directory_start).u16(0);
    bytes.insert(bytes.end(), end.bytes().begin(), end.bytes().end());

    MemorySource src(std::move(bytes));
    const auto outcome = walk_archive(src, 0);
    const auto* found = std::get_if<Findings>(&outcome);
    ASSERT_NE(found, nullptr);
    // Every entry after the first repeats the name: an Info each (as many as the list keeps), and
    // no risk, since nothing is opened twice.
    EXPECT_LT(found->list.size(), 2 * findings_kept);
    EXPECT_TRUE(std::ranges::none_of(found->list, [](const Finding& f) { return f.kind == FindingKind::risk; }));
}

// Local headers packed back to back, one every 31 bytes, make a finding each (hidden, or a
// backslash in the name): with or without a directory, the list stays bounded and the file suspicious.
TEST(HostileArchives, PackedLocalHeadersKeepTheFindingsBounded) {
    constexpr std::uint32_t count = 100'000;
    LeWriter w;
    for (std::uint32_t i = 0; i < count; ++i)
        w.raw("PK\x03\x04").u16(10).u16(0).u16(0).u32(0).u32(0).u32(0).u32(0).u16(1).u16(0).raw("\\");
    const auto headers_end = static_cast<std::uint32_t>(w.bytes().size());
    LeWriter listed_none = w;
    listed_none.raw("PK\x05\x06").u16(0).u16(0).u16(0).u16(0).u32(0).u32(headers_end).u16(0);
    for (const auto& [name, bytes] : {std::pair{"hidden from an empty directory", listed_none.take()},
                                      std::pair{"found by the fallback scan", w.take()}}) {
        SCOPED_TRACE(name);
        MemorySource src(bytes);
        const auto outcome = walk_archive(src, 0);
        const auto* found = std::get_if<Findings>(&outcome);
        ASSERT_NE(found, nullptr);
        EXPECT_LT(found->list.size(), 2 * findings_kept);
        EXPECT_TRUE(std::ranges::any_of(found->list, [](const Finding& f) { return f.kind == FindingKind::risk; }));
    }
}

// Without a directory, a header claiming nearly 2^64 bytes covers everything after it. Were that
// end allowed to wrap, the damaged x.zip behind it would be opened and blamed.
TEST(HostileArchives, TheFallbackScanDoesNotLetACoveredEndWrap) {
    const auto zip = ZipBuilder{}
                         .add("a.txt", "x")
                         .local_compressed_size(0xFFFFFFFF)
                         .uncompressed_size(0xFFFFFFFF)
                         .local_extra(zip64_extra({1, std::numeric_limits<std::uint64_t>::max() - 40}))
                         .add("x.zip", "not an archive")
                         .no_end_record();
    EXPECT_EQ(walk(zip.build()), "unreadable:no-end-record");
}

TEST(HostileArchives, ADirectoryOfEndlessZeroLengthRecordsIsRejected) {
    // Records with every length at zero still advance by 46 bytes, so the walk through them ends.
    auto zip = ZipBuilder{}.add("a.txt", "x").directory_size(0xFFFFFF);
    EXPECT_EQ(walk(zip.build()), "unreadable:damaged-end-record");
}

}  // namespace
}  // namespace kestrix::zipcheck
