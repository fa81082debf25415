#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/end_record.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using testing::Bytes;
using testing::crc32_of;
using testing::unicode_path_extra;
using testing::zip64_extra;
using testing::ZipBuilder;

std::expected<std::vector<ZipEntry>, std::string> read_directory(const Bytes& bytes) {
    MemorySource src(bytes);
    auto end = locate_end_record(src);
    if (!end || !*end) return std::unexpected(std::string("no end record"));
    return read_central_directory(src, **end);
}

TEST(CentralDirectory, ReadsEveryEntryWithAbsoluteOffsets) {
    const auto bytes = ZipBuilder{}.prefix("stub").add("a.txt", "one").add("dir\\b.txt", "two").build();
    const auto entries = read_directory(bytes);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].local_header_offset, 4u);
    EXPECT_EQ((*entries)[1].name, "dir\\b.txt");
    EXPECT_EQ((*entries)[1].normalized_name, "dir/b.txt");
    EXPECT_EQ((*entries)[1].local_header_offset, 4u + 30 + 5 + 3);
}

TEST(CentralDirectory, TheDirectorySizeDecidesNotTheEntryCount) {
    auto bytes = ZipBuilder{}.add("a", "1").add("b", "2").add("c", "3").build();
    const auto layout = ZipBuilder{}.add("a", "1").add("b", "2").add("c", "3").layout();
    bytes[layout.end_record + 10] = std::byte{1};  // total entries: 1, as after a 16-bit wrap
    const auto entries = read_directory(bytes);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 3u);
}

TEST(CentralDirectory, DecodesNamesByTheirFlag) {
    const auto entries =
        read_directory(ZipBuilder{}.add("caf\x82", "x").add("\xc3\xa9t\xc3\xa9", "y").flags(1u << 11).build());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ((*entries)[0].name, "caf\xc3\xa9");  // code page 437: 0x82 is é
    EXPECT_EQ((*entries)[1].name, "\xc3\xa9t\xc3\xa9");
}

TEST(CentralDirectory, AppliesTheZip64ExtraToMarkedFieldsOnly) {
    const auto bytes = ZipBuilder{}
                           .add("big", "data")
                           .central_compressed_size(0xFFFFFFFF)
                           .uncompressed_size(0xFFFFFFFF)
                           .central_extra(zip64_extra({5'000'000'000, 4}))
                           .build();
    const auto entries = read_directory(bytes);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ((*entries)[0].uncompressed_size, 5'000'000'000u);
    EXPECT_EQ((*entries)[0].compressed_size, 4u);
    EXPECT_EQ((*entries)[0].local_header_offset, 0u);
}

struct RejectCase {
    std::string_view name;
    ZipBuilder builder;
};

TEST(CentralDirectory, RejectsTheWholeDirectoryForOneDamagedRecord) {
    const std::vector<RejectCase> cases = {
        {"invalid UTF-8 under bit 11", ZipBuilder{}.add("ok", "1").add("bad\xff", "2").flags(1u << 11)},
        {"version needed above 6.3", ZipBuilder{}.add("a", "1").version_needed(64)},
        {"ZIP64 value missing", ZipBuilder{}.add("a", "1").uncompressed_size(0xFFFFFFFF).central_extra(zip64_extra({}))},
        {"extra block running past the area",
         ZipBuilder{}.add("a", "1").central_extra(testing::to_bytes(std::string_view("\x01\x00\x10\x00\x01", 5)))},
        {"Unicode path shorter than five bytes",
         ZipBuilder{}.add("a", "1").central_extra(testing::to_bytes(std::string_view("\x75\x70\x02\x00\x01\x02", 6)))},
        {"Unicode path with matching CRC and invalid UTF-8",
         ZipBuilder{}.add("name.txt", "1").central_extra(unicode_path_extra(1, crc32_of("name.txt"), "bad\xff"))},
        {"directory cut off by a forged size", ZipBuilder{}.add("a", "1").directory_size(10)},
        {"local offset overflowing with the archive start",
         ZipBuilder{}.prefix("stub").add("a", "1").local_offset(0xFFFFFFFF).central_extra(
             zip64_extra({0xFFFF'FFFF'FFFF'FFFEull}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_directory(c.builder.build()).has_value());
    }
}

TEST(CentralDirectory, IgnoresUnicodePathsThatDoNotClaimTheName) {
    const std::vector<RejectCase> cases = {
        {"CRC of another name", ZipBuilder{}.add("a.txt", "1").central_extra(unicode_path_extra(1, 12345, "bad\xff"))},
        {"other version", ZipBuilder{}.add("a.txt", "1").central_extra(unicode_path_extra(2, crc32_of("a.txt"), "\xff"))},
        {"one to three bytes after the last block", ZipBuilder{}.add("a.txt", "1").central_extra(testing::to_bytes("xyz"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(read_directory(c.builder.build()).has_value());
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
