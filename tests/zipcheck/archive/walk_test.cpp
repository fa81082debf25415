/*
 * Runs walk_archive over archives that ZipBuilder assembles in memory and compares the outcome,
 * rendered as one line of text, with an expected string. walk() serves the bytes from memory;
 * walk_on_disk() writes them to a temporary file and also brings back the file source's read
 * counters. The disk tests compare the two outcomes, pin the text, then hold a counter under a
 * bound derived from the archive's size. shaped() and the order helpers build the larger archives
 * for this.
 */
#include "zipcheck/archive/walk.h"

#include "../structure/outcome_text.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "zipcheck/source/file_source.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using testing::crc32_of;
using testing::to_bytes;
using testing::unicode_path_extra;
using testing::ZipBuilder;

// Findings read severity:code@location with a bar between them, and the location is empty when a
// finding concerns the file as a whole. An empty list comes out as "findings:".
std::string walk(const testing::Bytes& bytes) {
    MemorySource src(bytes);
    return test::outcome_text(walk_archive(src, 0));
}

/// A walk of the bytes written to a file, and what it read from the system.
struct OnDisk {
    std::string outcome;
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
};

OnDisk walk_on_disk(const testing::Bytes& bytes) {
    ::kestrix::testing::TempDir dir;
    auto file = open_file_source(dir.write("walked.xktc", testing::to_string(bytes)));
    // Both counters stay 0 here, which would satisfy the upper bounds in the tests; the text "not
    // opened" is what makes the comparison with walk() fail.
    if (!file) return {"not opened"};
    const std::atomic<bool> cancel{false};
    GuardedSource src(*file, cancel);
    std::string outcome = test::outcome_text(walk_archive(src, 0));
    return {std::move(outcome), file->positioned_reads(), file->bytes_read()};
}

// Bits of the general purpose flags in a ZIP header: bit 3 (value 8) says that sizes and CRC
// follow the data, bit 0 (value 1) that the entry is encrypted.
constexpr std::uint16_t data_descriptor = 1u << 3;
constexpr std::uint16_t encrypted = 1u << 0;

struct Case {
    std::string_view name;
    ZipBuilder zip;
    std::string_view want;
};

// Without an end record, harmless local headers leave the file unreadable, while a risky name
// turns the outcome into no-directory-risk followed by that name's own finding.
TEST(Walk, ChecksTheStructureOfEachEntry) {
    // The whole text is compared, so an extra finding fails a row just as a missing one does.
    // Modes hold the file type in their upper bits: 0xA1FF is octal 120777, a symbolic link,
    // 0x81A4 is 100644, a regular file, and 0x41ED is 040755, a folder. An end record takes at
    // least 22 bytes, so a signature with 8 bytes left in the file cannot start one. Modifiers
    // such as local_only() act on the entry added last.
    const std::vector<Case> cases = {
        {"clean archive", ZipBuilder{}.add("a.txt", "hello").add("b/c.xml", "<x/>", ZipBuilder::deflate), "findings:"},
        {"empty archive", ZipBuilder{}, "findings:"},
        {"ten-byte comment", ZipBuilder{}.add("a.txt", "hi").comment("0123456789"), "findings:"},
        {"bytes after the comment", ZipBuilder{}.add("a.txt", "hi").comment("0123456789").suffix("12345"), "findings:"},
        {"program stub before the archive", ZipBuilder{}.prefix("MZ self-extractor").add("a.txt", "hi"), "info:sfx-stub@"},
        {"zip64 archive", ZipBuilder{}.add("a.txt", "hi").zip64(), "findings:"},
        {"local name differs", ZipBuilder{}.add("a.txt", "hi").local_name("a.exe"), "risk:header-name-mismatch@a.txt | info:dangerous-extension@a.exe"},
        {"data descriptor with zero local size",
         ZipBuilder{}.add("a.txt", "hi").flags(data_descriptor).local_compressed_size(0), "findings:"},
        {"local compressed size differs", ZipBuilder{}.add("a.txt", "hi").local_compressed_size(1), "risk:header-size-mismatch@a.txt"},
        {"symbolic link", ZipBuilder{}.add("link", "target").unix_mode(0xA1FF), "risk:unix-special-type@link"},
        {"Unix regular file and folder", ZipBuilder{}.add("f", "x").unix_mode(0x81A4).add("d/", "").unix_mode(0x41ED),
         "findings:"},
        {"names equal but for case and separators",
         ZipBuilder{}.add("Dir\\File.xml", "1").add("dir/file.XML", "2"), "risk:name-backslash@Dir\\File.xml | info:duplicate-name@dir/file.XML"},
        {"central Unicode path differs",
         ZipBuilder{}.add("a.txt", "1").central_extra(unicode_path_extra(1, crc32_of("a.txt"), "../a.txt")),
         "risk:unicode-name-mismatch@a.txt | risk:name-traversal@../a.txt"},
        {"local Unicode path differs",
         ZipBuilder{}.add("a.txt", "1").local_extra(unicode_path_extra(1, 0, "b.exe")), "risk:unicode-name-mismatch@a.txt | info:dangerous-extension@b.exe"},
        {"Unicode path equal to the name",
         ZipBuilder{}.add("caf\x82", "1").central_extra(unicode_path_extra(1, crc32_of("caf\x82"), "caf\xc3\xa9")),
         "findings:"},
        {"missing local header", ZipBuilder{}.add("a.txt", "hi").central_only(), "risk:missing-local-header@a.txt | info:sfx-stub@"},
        {"local header in a gap, not listed",
         ZipBuilder{}.add("a.txt", "hi").add("hidden.txt", "x").local_only().add("b.txt", "yo"), "risk:hidden-local-header@hidden.txt"},
        {"hidden header with a dangerous name",
         ZipBuilder{}.add("a.txt", "hi").add("../run.exe", "x").local_only(), "risk:hidden-local-header@../run.exe | risk:name-traversal@../run.exe | info:dangerous-extension@../run.exe"},
        {"local header signature inside stored data",
         ZipBuilder{}.add("a.bin", std::string("xxPK\x03\x04\x14\x00\x00\x00\x00\x00", 12) + std::string(40, 'n')),
         "findings:"},
        {"two entries sharing one local header",
         ZipBuilder{}.add("a.txt", "hi").add("b.txt", "hi").same_offset_as(0), "risk:header-name-mismatch@b.txt"},
        {"unsupported method", ZipBuilder{}.add("a.txt", "hi").method(99), "findings:"},
        {"encrypted entry", ZipBuilder{}.add("a.txt", "hi").flags(encrypted), "findings:"},
        {"dangerous extension only", ZipBuilder{}.add("setup.EXE", "MZ"), "info:dangerous-extension@setup.EXE"},
        {"end record signature in the last 21 bytes",
         ZipBuilder{}.add("a.txt", "hi").no_end_record().suffix(std::string("PK\x05\x06\0\0\0\0", 8)), "unreadable:no-end-record"},
        {"zip64 locator naming disk 1", ZipBuilder{}.add("a.txt", "hi").zip64().zip64_locator_disk(1), "unreadable:damaged-end-record"},
        {"forged Unicode path with matching CRC",
         ZipBuilder{}.add("a.txt", "hi").central_extra(unicode_path_extra(1, crc32_of("a.txt"), "\xff\xfe")), "unreadable:damaged-directory"},
        {"no end record, harmless names", ZipBuilder{}.add("a.txt", "hi").add("b.txt", "yo").no_end_record(), "unreadable:no-end-record"},
        {"no end record, traversal name", ZipBuilder{}.add("a.txt", "hi").add("../x", "yo").no_end_record(), "risk:no-directory-risk@ | risk:name-traversal@../x"},
        {"no end record, data descriptor entry named ../x",
         ZipBuilder{}.add("../x", "hi").flags(data_descriptor).no_end_record(), "risk:no-directory-risk@ | risk:name-traversal@../x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.zip.build()), c.want);
    }
}

TEST(Walk, ReadsAFileOnDiskOnceAndFindsWhatItsCopyInMemoryFinds) {
    // Entries of 250 KB, so that headers, a hidden header and a nested archive fall on both sides
    // of the seams between the large windows the walk is served from.
    ZipBuilder zip;
    const std::string filler(250'000, 'f');
    for (int i = 0; i < 12; ++i) {
        zip.add("part" + std::to_string(i) + ".bin", filler);
        // Keeps the entry just added out of the directory, so the walk has to find its header
        // between part3 and part4.
        if (i == 3) zip.add("hidden.txt", "x").local_only();
        if (i == 7) zip.add("inner.zip", ZipBuilder{}.add("../evil", "x").build_string(), ZipBuilder::deflate);
    }
    const testing::Bytes bytes = zip.build();
    const OnDisk walked = walk_on_disk(bytes);
    EXPECT_EQ(walked.outcome, walk(bytes));
    // Pins the text as well, since the comparison above would also pass if both walks missed the
    // same finding.
    EXPECT_EQ(walk(bytes), "risk:hidden-local-header@hidden.txt | risk:name-traversal@inner.zip > ../evil");
    // Division rounded up: one byte more than a whole number of sweep steps counts as one more
    // window.
    const std::uint64_t windows = (bytes.size() + FileSource::sweep_step - 1) / FileSource::sweep_step;
    EXPECT_LE(walked.reads, windows + 3) << "the end record and the directory, then one pass";
}

struct ShapeCase {
    std::string_view name;
    // Indexes follow the add() calls in shaped(): part0 to part5 are 0 to 5, hidden.txt is 6,
    // part6 is 7, inner.zip is 19 and part23 is 25.
    std::vector<std::size_t> order;  // the directory's order; empty: the file's
    std::size_t gap_after;           // an entry followed by 3 MiB no entry lists
    std::string_view want;
    bool end_record = true;  // without it the entries are found by their headers alone
};

// Entries of 120 KB, mostly deflated noise, with a hidden header and a nested archive among them.
ZipBuilder shaped(const ShapeCase& c) {
    std::mt19937_64 rng(22);
    ZipBuilder zip;
    for (std::size_t i = 0; i < 24; ++i) {
        std::string content(120'000, '\0');
        // The fixed seed repeats the same noise on each run. Noise hardly shrinks under deflate,
        // so a packed entry still fills about 120,000 bytes of the file and the byte bound has
        // something to measure.
        for (char& ch : content) ch = static_cast<char>(rng());
        zip.add("part" + std::to_string(i) + ".bin", content, i % 3 == 0 ? ZipBuilder::stored : ZipBuilder::deflate);
        if (i == 5) zip.add("hidden.txt", "x").local_only();
        if (i == 17) zip.add("inner.zip", ZipBuilder{}.add("../evil", "x").build_string(), ZipBuilder::deflate);
        if (i == c.gap_after) zip.gap(std::string(3 << 20, 'g'));
    }
    if (!c.order.empty()) zip.directory_order(c.order);
    if (!c.end_record) zip.no_end_record();
    return zip;
}

std::vector<std::size_t> shuffled_order(std::uint64_t seed) {
    std::vector<std::size_t> order;
    // Gives 25 indexes, 0 to 25 without 6, which shaped() keeps out of the directory. If the
    // entries in shaped() change, both numbers have to change with them.
    for (std::size_t i = 0; i < 26; ++i)
        if (i != 6) order.push_back(i);  // 6 is the hidden header
    // Standard libraries may shuffle the same seed differently; the expected text does not depend
    // on the order that results.
    std::shuffle(order.begin(), order.end(), std::mt19937_64(seed));
    return order;
}

std::vector<std::size_t> reversed_order() {
    // Borrows the index set, where the seed no longer matters once sorted: 25 down to 7, then 5
    // down to 0.
    auto order = shuffled_order(0);
    std::ranges::sort(order, std::ranges::greater{});
    return order;
}

TEST(Walk, ReadsEachByteOfAFileOnceWhateverTheDirectorysOrder) {
    const std::string_view want = "risk:hidden-local-header@hidden.txt | risk:name-traversal@inner.zip > ../evil";
    // The findings keep one order whatever the directory's order. Without an end record there is
    // no directory to be missing from, so hidden.txt goes unreported and ../evil brings
    // no-directory-risk instead.
    const std::vector<ShapeCase> cases = {
        {"in file order", {}, 99, want},
        {"shuffled", shuffled_order(1), 99, want},
        {"reversed", reversed_order(), 99, want},
        {"shuffled, unlisted bytes behind an entry", shuffled_order(2), 9, want},
        {"shuffled, unlisted bytes after the last entry", shuffled_order(3), 25, want},
        {"no end record", {}, 9, "risk:no-directory-risk@ | risk:name-traversal@inner.zip > ../evil", false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Bytes bytes = shaped(c).build();
        const OnDisk walked = walk_on_disk(bytes);
        EXPECT_EQ(walked.outcome, walk(bytes));
        EXPECT_EQ(walk(bytes), c.want);
        // The first block, the end record and the directory are read before the pass, and once
        // more by it; a block read for each entry would be 24 more.
        EXPECT_LE(walked.bytes, bytes.size() + 4 * FileSource::block_len) << walked.reads << " reads";
    }
}

TEST(Walk, AGitLfsPointerIsOnlyAPlaceholder) {
    // The pointer's first 23 bytes decide, whatever follows: here an archive that would be a risk.
    const std::string archive = ZipBuilder{}.add("../evil", "x").build_string();
    // The first text holds all 23 characters. The second stops at 22, so byte 23 is the P of the
    // archive's first header and the pointer is not recognised.
    EXPECT_EQ(walk(to_bytes("version https://git-lfs" + archive)), "unreadable:lfs-pointer");
    EXPECT_NE(walk(to_bytes("version https://git-lf" + archive)), "unreadable:lfs-pointer");
}

TEST(Walk, AnEmptySourceIsNoArchive) { EXPECT_EQ(walk({}), "unreadable:no-zip-structure"); }

TEST(Walk, RemovesCompressionLayersFirst) {
    const auto inner = ZipBuilder{}.add("../evil", "x").build_string();
    EXPECT_EQ(walk(to_bytes(testing::gzip(inner))), "info:compression-layers@ | risk:name-traversal@../evil");
    EXPECT_EQ(walk(to_bytes(testing::gzip(testing::gzip(ZipBuilder{}.add("a.txt", "x").build_string())))), "info:compression-layers@");
    // A foreign format inside a layer ends the walk at once.
    EXPECT_EQ(walk(to_bytes(testing::gzip("\x28\xb5\x2f\xfd" + inner))), "info:compression-layers@ | risk:foreign-format@");
    // A damaged trailer keeps the output: noted, and the archive inside is still walked.
    std::string damaged = testing::gzip(inner);
    // A gzip stream ends in eight bytes, CRC-32 then length, so size() - 8 is the first CRC byte,
    // and XOR with a nonzero value is sure to change it.
    damaged[damaged.size() - 8] ^= 0x55;  // the CRC-32 in the trailer
    EXPECT_EQ(walk(to_bytes(damaged)), "info:compression-layers@ | info:truncated-layer@ | risk:name-traversal@../evil");
}

TEST(Walk, ReadsADamagedDirectoryAsUnreadableEvenWithLocalHeaders) {
    auto zip = ZipBuilder{}.add("a.txt", "hi");
    auto bytes = zip.build();
    // Turns the P of the first central header's signature into X. The end record still points
    // there, so the directory counts as damaged, and the intact local header is not taken as a
    // substitute.
    bytes[zip.layout().directory_start] = std::byte{'X'};
    EXPECT_EQ(walk(bytes), "unreadable:damaged-directory");
}

}  // namespace
}  // namespace kestrix::zipcheck
