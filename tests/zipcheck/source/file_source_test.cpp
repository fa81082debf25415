#include "zipcheck/source/file_source.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::zipcheck {
namespace {

constexpr std::uint64_t block = FileSource::block_len;

// Every byte tells its own offset modulo 251, so a copy from the wrong place shows.
std::string pattern(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 251);
    return out;
}

struct Read {
    std::uint64_t offset;
    std::size_t n;
};

struct CacheCase {
    std::string_view name;
    std::vector<Read> reads;
    std::uint64_t want_positioned_reads;
    std::vector<std::uint64_t> want_cached;  // least recently used first
};

class FileSourceCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(FileSourceCache, ServesSmallReadsFromFourRecentBlocks) {
    const auto& c = GetParam();
    testing::TempDir dir;
    const std::size_t size = 6 * block + 100;
    const auto path = dir.write("data.bin", pattern(size));
    auto src = open_file_source(path);
    ASSERT_TRUE(src);
    ASSERT_EQ(src->len(), size);

    for (const auto& r : c.reads) {
        Bytes buf(r.n);
        ASSERT_TRUE(src->read_exact_at(r.offset, buf)) << r.offset;
        for (std::size_t i = 0; i < r.n; ++i)
            ASSERT_EQ(buf[i], static_cast<std::byte>((r.offset + i) % 251)) << r.offset + i;
    }
    EXPECT_EQ(src->positioned_reads(), c.want_positioned_reads);
    EXPECT_EQ(src->cached_block_starts(), c.want_cached);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FileSourceCache,
    ::testing::Values(
        CacheCase{"HitsTheSameBlockTwice", {{4, 46}, {1000, 30}}, 1, {0}},
        CacheCase{"StraddlesABlockBoundaryFromTwoBlocks", {{block - 5, 10}}, 2, {0, block}},
        CacheCase{"EvictsTheLeastRecentlyUsedOfFive",
                  {{0, 4}, {block, 4}, {2 * block, 4}, {3 * block, 4}, {4 * block, 4}},
                  5,
                  {block, 2 * block, 3 * block, 4 * block}},
        CacheCase{"KeepsABlockTouchedAgain",
                  {{0, 4}, {block, 4}, {2 * block, 4}, {3 * block, 4}, {10, 4}, {4 * block, 4}, {20, 4}},
                  5,
                  {2 * block, 3 * block, 4 * block, 0}},
        CacheCase{"Caches32767ByteRead", {{100, 32'767}, {200, 8}}, 1, {0}},
        CacheCase{"Bypasses32768ByteRead", {{100, 32'768}, {200, 8}}, 2, {0}},
        CacheCase{"BypassDoesNotEvict",
                  {{0, 4}, {block, 4}, {2 * block, 4}, {3 * block, 4}, {4 * block + 1, 40'000}},
                  5,
                  {0, block, 2 * block, 3 * block}},
        CacheCase{"HoldsAShortLastBlock", {{6 * block + 90, 10}}, 1, {6 * block}},
        CacheCase{"EmptyReadTouchesNothing", {{block, 0}}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSource, RejectsRangesPastTheSizeWithoutReading) {
    testing::TempDir dir;
    auto src = open_file_source(dir.write("data.bin", pattern(100)));
    ASSERT_TRUE(src);
    Bytes none;
    EXPECT_TRUE(src->read_exact_at(100, none));
    EXPECT_FALSE(src->read_exact_at(101, none));
    Bytes two(2);
    const auto r = src->read_exact_at(99, two);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReadErrorKind::unexpected_end);
    EXPECT_FALSE(src->read_exact_at(UINT64_MAX, two));
    EXPECT_EQ(src->positioned_reads(), 0u);
}

TEST(FileSource, ShowsAFileOfOneBlockInPlaceAndReadsItOnce) {
    testing::TempDir dir;
    auto small = open_file_source(dir.write("small.bin", pattern(block)));
    ASSERT_TRUE(small);
    const auto whole = small->view(0, block);
    ASSERT_TRUE(whole);
    Bytes copy(10);
    ASSERT_TRUE(small->read_exact_at(block - 10, copy));
    EXPECT_EQ(small->view(block - 10, 10)->data(), whole->data() + (block - 10)) << "the block stays where it was";
    EXPECT_EQ(std::to_integer<int>((*whole)[300]), 300 % 251);
    EXPECT_FALSE(small->view(block - 10, 11));
    EXPECT_EQ(small->positioned_reads(), 1u);

    // Its reads above the cached length come from the one block too: the file is read once.
    Bytes long_read(40'000);
    ASSERT_TRUE(small->read_exact_at(block - 40'000, long_read));
    EXPECT_EQ(std::to_integer<int>(long_read[0]), static_cast<int>((block - 40'000) % 251));
    EXPECT_EQ(small->positioned_reads(), 1u);

    // A larger file evicts blocks, so nothing of it is shown in place.
    auto large = open_file_source(dir.write("large.bin", pattern(block + 1)));
    ASSERT_TRUE(large);
    EXPECT_FALSE(large->view(0, 10));
    EXPECT_EQ(large->positioned_reads(), 0u);
}

TEST(FileSource, ReportsAFileThatShrankAsUnexpectedEnd) {
    testing::TempDir dir;
    const auto path = dir.write("data.bin", pattern(3 * block));
    auto src = open_file_source(path);
    ASSERT_TRUE(src);
    std::filesystem::resize_file(path, block / 2);

    for (const std::size_t n : {std::size_t{16}, std::size_t{40'000}}) {
        SCOPED_TRACE(n);
        Bytes buf(n);
        const auto r = src->read_exact_at(2 * block, buf);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ReadErrorKind::unexpected_end);
    }
    EXPECT_TRUE(src->cached_block_starts().empty());
}

TEST(FileSource, OpeningAMissingFileGivesTheSystemError) {
    testing::TempDir dir;
    const auto src = open_file_source(dir.path() / "missing.bin");
    ASSERT_FALSE(src);
    EXPECT_EQ(src.error().kind, ReadErrorKind::os_error);
    EXPECT_EQ(src.error().os_code, ENOENT);
}

#ifndef _WIN32  // Windows refuses to open a folder at all (tests/platform/win32)
TEST(FileSource, ReadingAFolderGivesAnOperatingSystemError) {
    testing::TempDir dir;
    auto folder = platform::ReadOnlyFile::open(dir.path());
    ASSERT_TRUE(folder);  // POSIX opens folders read-only; reading them is what fails
    FileSource src(std::move(*folder), 10);
    Bytes buf(4);
    const auto r = src.read_exact_at(0, buf);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReadErrorKind::os_error);
    EXPECT_EQ(r.error().os_code, EISDIR);
}
#endif

}  // namespace
}  // namespace kestrix::zipcheck
