/*
 * Builds small ZIP archives in memory, some with forged fields, and checks what the central
 * directory reader makes of them. Each archive goes through locate_end_record first, because
 * read_central_directory needs the record it finds. The entries that come back may view the
 * source's memory, so source and directory are kept together for as long as entries are examined.
 * One damaged record must fail the whole read, while extras that do not apply to a name must not.
 */
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/end_record.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using testing::Bytes;
using testing::crc32_of;
using testing::unicode_path_extra;
using testing::zip64_extra;
using testing::ZipBuilder;

// A directory with the source its entries view, which lives as long as they do.
struct ReadDirectory {
    // Declared before entries so that it is destroyed after them. Being on the heap, the source
    // also keeps its address when this struct is moved, which keeps views into it valid.
    std::unique_ptr<Source> src;
    std::expected<CentralDirectory, ZipError> entries;

    [[nodiscard]] bool has_value() const { return entries.has_value(); }
    // Both operators need a directory that was read, so tests assert has_value() first.
    const CentralDirectory* operator->() const { return &*entries; }
    const CentralDirectory& operator*() const { return *entries; }
};

ReadDirectory read_directory(std::unique_ptr<Source> src) {
    auto end = locate_end_record(*src);
    // The lookup can fail, or succeed and hold no record. Both become damaged_record here, so a
    // test cannot tell them apart by this error.
    if (!end || !*end) return {std::move(src), std::unexpected(ZipError::damaged_record)};
    auto entries = read_central_directory(*src, **end);
    // Only the pointer moves, after the directory was read; the source that the entries view stays
    // where it is.
    return {std::move(src), std::move(entries)};
}

ReadDirectory read_directory(const Bytes& bytes) { return read_directory(std::make_unique<MemorySource>(bytes)); }

// Holds its bytes in no piece it could lend out, as a large file does: the directory is a copy.
class CopyingSource final : public Source {
public:
    explicit CopyingSource(const Bytes& bytes) : inner_(bytes) {}
    [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        return inner_.read_exact_at(offset, buffer);
    }

private:
    // Held as a member and not inherited from, so its view is out of the reader's reach.
    MemorySource inner_;
};

TEST(CentralDirectory, ReadsEveryEntryWithAbsoluteOffsets) {
    // The four bytes of "stub" come before the archive, and offsets are expected to count from the
    // start of the file, so the first header is at 4.
    const auto bytes = ZipBuilder{}.prefix("stub").add("a.txt", "one").add("dir\\b.txt", "two").build();
    const auto entries = read_directory(bytes);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].local_header_offset, 4u);
    EXPECT_EQ((*entries)[1].name, "dir\\b.txt");
    EXPECT_EQ((*entries)[1].normalized_name, "dir/b.txt");
    // Prefix 4, fixed local header 30, name "a.txt" 5 and data "one" 3 put the second header at
    // 42.
    EXPECT_EQ((*entries)[1].local_header_offset, 4u + 30 + 5 + 3);
}

TEST(CentralDirectory, TheDirectorySizeDecidesNotTheEntryCount) {
    auto bytes = ZipBuilder{}.add("a", "1").add("b", "2").add("c", "3").build();
    // The layout comes from a second builder, so its entries must match those above or the patch
    // below hits the wrong byte.
    const auto layout = ZipBuilder{}.add("a", "1").add("b", "2").add("c", "3").layout();
    bytes[layout.end_record + 10] = std::byte{1};  // total entries: 1, as after a 16-bit wrap
    const auto entries = read_directory(bytes);
    ASSERT_TRUE(entries.has_value());
    // The reader walks the directory's bytes to their end, so a count of 1 does not hide the other
    // two records.
    EXPECT_EQ(entries->size(), 3u);
}

TEST(CentralDirectory, DecodesNamesByTheirFlag) {
    // flags() acts on the entry added just before it, so only the second name has bit 11, which
    // marks it as UTF-8.
    const auto entries =
        read_directory(ZipBuilder{}.add("caf\x82", "x").add("\xc3\xa9t\xc3\xa9", "y").flags(1u << 11).build());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ((*entries)[0].name, "caf\xc3\xa9");  // code page 437: 0x82 is é
    EXPECT_EQ((*entries)[1].name, "\xc3\xa9t\xc3\xa9");
}

// Names are seen where they are stored unless they read otherwise; either way they, and the
// extras, stay readable however the directory's bytes are held and after the directory moves.
TEST(CentralDirectory, KeepsEveryNameAndExtraReadableWhereverItsBytesLie) {
    // The four names cover one usable as stored, one that needs decoding and a slash changed, one
    // that needs only the slash, and one with a NUL inside. The last is given its length of 7,
    // since a plain literal would stop at the NUL.
    const Bytes bytes = ZipBuilder{}
                            .add("plain.txt", "1")
                            .central_extra(unicode_path_extra(1, 0, "u"))
                            .add("caf\x82\\x", "2")
                            .add("a\\b.txt", "3")
                            .add(std::string("nul\0cut", 7), "4")
                            .build();
    // Filled by emplace_back because an initializer list would have to copy the unique_ptr
    // elements.
    const std::vector<std::pair<std::string_view, std::unique_ptr<Source>>> sources = [&] {
        std::vector<std::pair<std::string_view, std::unique_ptr<Source>>> v;
        v.emplace_back("viewed in place", std::make_unique<MemorySource>(bytes));
        v.emplace_back("copied", std::make_unique<CopyingSource>(bytes));
        return v;
    }();
    for (const auto& [how, src] : sources) {
        SCOPED_TRACE(how);
        auto end = locate_end_record(*src);
        ASSERT_TRUE(end && *end);
        auto read = read_central_directory(*src, **end);
        ASSERT_TRUE(read.has_value());
        const CentralDirectory moved = std::move(*read);
        ASSERT_EQ(moved.size(), 4u);
        EXPECT_EQ(moved[0].name, "plain.txt");
        EXPECT_EQ(moved[0].normalized_name, "plain.txt");
        EXPECT_EQ(as_chars(moved[0].extra), as_chars(unicode_path_extra(1, 0, "u")));
        EXPECT_EQ(moved[1].name, "caf\xc3\xa9\\x");
        EXPECT_EQ(moved[1].normalized_name, "caf\xc3\xa9/x");
        EXPECT_EQ(moved[2].normalized_name, "a/b.txt");
        EXPECT_EQ(moved[3].name, std::string_view("nul\0cut", 7));
        // The full name keeps all seven bytes, but the normalized one ends at the first NUL.
        EXPECT_EQ(moved[3].normalized_name, "nul");
    }
}

TEST(CentralDirectory, AppliesTheZip64ExtraToMarkedFieldsOnly) {
    // 0xFFFFFFFF in a 32-bit size sends the reader to the ZIP64 extra, which lists the
    // uncompressed size before the compressed one. The 4 is the real length of "data".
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
    // The offset was not marked, so it keeps its 32-bit value and takes nothing from the extra.
    EXPECT_EQ((*entries)[0].local_header_offset, 0u);
}

// Also used by the test of ignored extras below, where the archives must be accepted.
struct RejectCase {
    std::string_view name;
    ZipBuilder builder;
};

TEST(CentralDirectory, RejectsTheWholeDirectoryForOneDamagedRecord) {
    // Most cases break one limit narrowly. Version 64 is one above 63, which means 6.3. The
    // overrunning block declares 16 bytes and has one. The short Unicode path has two bytes, but
    // its version and CRC alone take five. A directory of 10 bytes cannot hold the 46-byte fixed
    // part of a record. The last offset plus the 4-byte prefix wraps to 2, which would look like a
    // valid position.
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
    // In the first two cases the path is invalid UTF-8, so they pass only if CRC and version are
    // checked before the path is decoded. In the third, "xyz" is too short for the four-byte
    // header of an extra block and counts as padding.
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
