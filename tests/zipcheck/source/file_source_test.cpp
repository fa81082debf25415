#include "zipcheck/source/file_source.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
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

TEST(FileSource, GivesAHintFromOneDirectReadAndNothingPastItsEnd) {
    testing::TempDir dir;
    const std::string bytes = pattern(3 * block);
    const auto path = dir.write("data.bin", bytes);
    auto src = open_file_source(path);
    ASSERT_TRUE(src);
    std::array<std::byte, 4> tail{};
    ASSERT_TRUE(src->read_hint(3 * block - 4, tail));
    EXPECT_EQ(std::memcmp(tail.data(), bytes.data() + 3 * block - 4, 4), 0);
    EXPECT_FALSE(src->read_hint(3 * block - 3, tail));
    EXPECT_FALSE(src->read_hint(UINT64_MAX, tail));
    // Past the cache: the walk's blocks stay as they were.
    EXPECT_EQ(src->positioned_reads(), 1u);
    EXPECT_TRUE(src->cached_block_starts().empty());
    // A file that shrank since gives no hint, and no failure anyone sees.
    std::filesystem::resize_file(path, block);
    EXPECT_FALSE(src->read_hint(3 * block - 4, tail));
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

constexpr std::uint64_t step = FileSource::sweep_step;
constexpr std::array<std::byte, 4> sig = {std::byte{'P'}, std::byte{'K'}, std::byte{3}, std::byte{4}};

// The pattern with the signature written at each of `at`.
std::string with_signatures(std::size_t n, const std::vector<std::uint64_t>& at) {
    std::string bytes = pattern(n);
    for (const auto a : at) bytes.replace(a, 4, "PK\x03\x04", 4);
    return bytes;
}

// Reads `n` bytes every `every` bytes from `from`, as a walk reads headers in file order, and
// checks each against `want`.
void read_along(FileSource& src, const std::string& want, std::uint64_t from, std::uint64_t every, std::size_t n) {
    for (std::uint64_t at = from; at + n <= want.size(); at += every) {
        Bytes buf(n);
        ASSERT_TRUE(src.read_exact_at(at, buf)) << at;
        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(buf.data()), n), std::string_view(want).substr(at, n))
            << at;
    }
}

struct SweepCase {
    std::string_view name;
    std::uint64_t size;
    std::vector<std::uint64_t> signatures;
    SweepLimits limits;
    std::vector<Read> reads;  // each a run of 30-byte reads every 4,000 bytes: {from, how far}
    std::uint64_t want_searched_to;
    std::size_t want_noted;  // how many of `signatures` are noted, from the first
    std::uint64_t want_positioned_reads;
};

class FileSourceSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FileSourceSweep, ServesTheWalksReadsAndNotesTheSignaturesItPasses) {
    const auto& c = GetParam();
    testing::TempDir dir;
    const std::string bytes = with_signatures(c.size, c.signatures);
    auto src = open_file_source(dir.write("data.bin", bytes), c.limits);
    ASSERT_TRUE(src);
    src->start_sweep(sig);
    for (const auto& r : c.reads) read_along(*src, bytes.substr(0, r.offset + r.n), r.offset, 4'000, 30);

    const auto swept = src->swept(sig);
    EXPECT_EQ(swept.searched_to, c.want_searched_to);
    const std::vector<std::uint64_t> noted(swept.offsets.begin(), swept.offsets.end());
    EXPECT_EQ(noted, std::vector<std::uint64_t>(c.signatures.begin(), c.signatures.begin() + c.want_noted));
    EXPECT_EQ(src->positioned_reads(), c.want_positioned_reads);
    EXPECT_EQ(src->swept(std::array<std::byte, 4>{std::byte{'P'}, std::byte{'K'}, std::byte{1}, std::byte{2}}).searched_to, 0u)
        << "notes are only for the signature swept for";
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, FileSourceSweep,
    ::testing::Values(
        // Signatures at and across the seams of the 1 MiB windows, which overlap by three bytes.
        SweepCase{"ReadsEachWindowOnceAndNotesEverySignature", 2 * step + step / 2,
                  {0, step - 3, step + 1, 2 * step - 1, 2 * step + step / 2 - 4}, {},
                  {{0, 2 * step + step / 2}}, 2 * step + step / 2, 5, 3},
        SweepCase{"ReadsNoMoreThanTheWalkReached", 3 * step, {10, step + 10, 2 * step + 10}, {},
                  {{0, step + 10'000}}, 2 * step, 2, 2},
        // The walk went back: the block cache serves it; going forward again the sweep goes on.
        SweepCase{"LeavesReadsBehindItToTheBlockCache", 3 * step, {10, 2 * step + 10}, {},
                  {{0, 2 * step}, {100, 1'000}, {2 * step, step}}, 3 * step, 2, 4},
        // The gap is the search's to read; the window after it is noted.
        SweepCase{"JumpsALongGapAndLeavesItToTheSearch", 8 * step, {10, 5 * step}, {.longest_gap = 2 * step},
                  {{0, 1'000}, {6 * step, 1'000}}, 7 * step, 1, 2},
        SweepCase{"EndsItsNotesAtAGapPastItsLimit", 12 * step, {10, 5 * step}, {.longest_gap = 2 * step, .skips = 1},
                  {{0, 1'000}, {4 * step, 1'000}, {8 * step, 1'000}}, 5 * step, 1, 3},
        SweepCase{"CrossesAShortGapReadingItsWindows", 8 * step, {10, 2 * step, 5 * step}, {.longest_gap = 4 * step},
                  {{0, 1'000}, {5 * step, 1'000}}, 6 * step, 3, 6},
        // Two fit: the window that would make three is left to the search, with all after it.
        SweepCase{"StopsNotingAtItsLimit", 3 * step, {10, step + 10, step + 20, 2 * step + 10}, {.notes = 2},
                  {{0, 3 * step}}, step, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSourceSweep, ReadsInAnyOrderGetTheFilesBytesAndTheNotesStayTrue) {
    // Mostly forward, as a walk goes, with steps back, long jumps and reads across windows.
    const std::uint64_t size = 6 * step + 12'345;
    std::mt19937_64 rng(20261220);
    std::vector<std::uint64_t> at;
    for (std::uint64_t a = 7; a + 4 <= size; a += 40'000 + rng() % 90'000) at.push_back(a);
    const std::string bytes = with_signatures(size, at);
    testing::TempDir dir;
    auto src = open_file_source(dir.write("data.bin", bytes), {.notes = 1'000, .longest_gap = 2 * step});
    ASSERT_TRUE(src);
    src->start_sweep(sig);
    std::uint64_t offset = 0;
    for (int i = 0; i < 3'000; ++i) {
        const std::uint64_t r = rng() % 100;
        if (r < 70) offset += rng() % 5'000;
        else if (r < 85) offset -= std::min<std::uint64_t>(offset, rng() % 300'000);
        else if (r < 95) offset += rng() % (3 * step);
        else offset = rng() % size;
        offset %= size;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, rng() % 3 == 0 ? rng() % 300'000 : 30));
        Bytes buf(n);
        ASSERT_TRUE(src->read_exact_at(offset, buf)) << offset << " " << n;
        ASSERT_EQ(std::memcmp(buf.data(), bytes.data() + offset, n), 0) << offset << " " << n;
    }
    const auto swept = src->swept(sig);
    EXPECT_GE(swept.searched_to, step) << "the reads' first steps go forward";
    std::vector<std::uint64_t> below;
    for (const auto a : at)
        if (a < swept.searched_to) below.push_back(a);
    EXPECT_EQ(std::vector<std::uint64_t>(swept.offsets.begin(), swept.offsets.end()), below);
}

struct PiecesCase {
    std::string_view name;
    SweepLimits limits;
    std::vector<ByteRange> pieces;     // expected, in the order they are read
    std::uint64_t most_bytes_read;     // over the file's size
};

class FileSourcePieces : public ::testing::TestWithParam<PiecesCase> {};

// A walk over a directory listed out of file order: each piece is read as a header, its name and
// its first piece of data, and then the search reads the whole file.
TEST_P(FileSourcePieces, ServesPiecesOutOfOrderFromOnePass) {
    const auto& c = GetParam();
    const std::uint64_t size = 40 * step + 777;
    const std::string bytes = with_signatures(size, {5, 20 * step + 3, size - 4});
    testing::TempDir dir;
    auto src = open_file_source(dir.write("data.bin", bytes), c.limits);
    ASSERT_TRUE(src);
    src->start_sweep(sig);
    src->expect_pieces(c.pieces);
    const auto read_checked = [&](std::uint64_t at, std::size_t n) {
        Bytes buf(n);
        ASSERT_TRUE(src->read_exact_at(at, buf)) << at;
        ASSERT_EQ(std::memcmp(buf.data(), bytes.data() + at, n), 0) << at << " " << n;
    };
    for (const ByteRange& p : c.pieces) {
        const auto n = static_cast<std::size_t>(std::min(p.end, size) - p.begin);
        read_checked(p.begin, std::min<std::size_t>(30, n));
        if (n > 30) read_checked(p.begin + 30, std::min<std::size_t>(20, n - 30));
        if (n > 50) read_checked(p.begin + 50, n - 50);
        read_checked(p.begin + n / 2, 1);
    }
    // The search reads on from where the notes end, as it does after a walk.
    for (std::uint64_t at = src->swept(sig).searched_to; at < size; at += 8 * step)
        read_checked(at, static_cast<std::size_t>(std::min<std::uint64_t>(8 * step, size - at)));
    EXPECT_LE(src->bytes_read(), size + c.most_bytes_read);
    const auto swept = src->swept(sig);
    EXPECT_EQ(swept.searched_to, size);
    EXPECT_EQ(std::vector<std::uint64_t>(swept.offsets.begin(), swept.offsets.end()),
              (std::vector<std::uint64_t>{5, 20 * step + 3, size - 4}));
    EXPECT_TRUE(swept.skipped.empty()) << "nothing is left to the search";
}

// Pieces of about 600 bytes, shuffled, some on the windows' seams, some far apart.
std::vector<ByteRange> shuffled_pieces(std::uint64_t from, std::uint64_t every, std::uint64_t to) {
    std::vector<ByteRange> pieces;
    for (std::uint64_t at = from; at + 600 <= to; at += every) pieces.push_back({at, at + 600});
    pieces.push_back({step - 300, step + 300});
    pieces.push_back({to - 10, to + 1'000});  // past the end: clipped
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937_64(22));
    return pieces;
}

constexpr std::uint64_t pieces_size = 40 * step + 777;

INSTANTIATE_TEST_SUITE_P(
    Pieces, FileSourcePieces,
    ::testing::Values(
        PiecesCase{"ShuffledAcrossTheFile", {}, shuffled_pieces(100, 150'000, pieces_size), 4 * 600},
        // Further apart than a jump: the sweep reads on towards them, a little at each read.
        PiecesCase{"ShuffledWithGapsLongerThanAJump", {.longest_gap = 2 * step},
                   shuffled_pieces(3'000, 7 * step + 1'234, pieces_size), 16 * 600},
        PiecesCase{"OverlappingAndRepeated", {},
                   {{9 * step, 9 * step + 900}, {100, 700}, {9 * step + 500, 9 * step + 1'500}, {100, 700}, {300, 400}},
                   4 * 600},
        // Past the cap the reads behind the sweep are read from the file, and still right.
        PiecesCase{"MoreThanItKeeps", {.kept = 6'000}, shuffled_pieces(100, 150'000, pieces_size),
                   280 * block}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSourcePieces, ReadsInAnyOrderGetTheFilesBytesWithPiecesExpected) {
    // Reads at expected pieces and anywhere else, short and long, with the sweep's jumps limited.
    const std::uint64_t size = 9 * step + 4'321;
    std::mt19937_64 rng(2026122122);
    const std::string bytes = pattern(size);
    std::vector<ByteRange> pieces;
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t at = rng() % size;
        pieces.push_back({at, at + 1 + rng() % 2'000});
    }
    testing::TempDir dir;
    auto src = open_file_source(dir.write("data.bin", bytes), {.longest_gap = 2 * step, .kept = 300'000});
    ASSERT_TRUE(src);
    src->start_sweep(sig);
    src->expect_pieces(pieces);
    for (int i = 0; i < 3'000; ++i) {
        const ByteRange& p = pieces[rng() % pieces.size()];
        std::uint64_t offset = rng() % 4 == 0 ? rng() % size : std::min(p.begin + rng() % 100, size - 1);
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - offset, rng() % 5 == 0 ? rng() % 300'000 : 1 + rng() % 600));
        Bytes buf(n);
        ASSERT_TRUE(src->read_exact_at(offset, buf)) << offset << " " << n;
        ASSERT_EQ(std::memcmp(buf.data(), bytes.data() + offset, n), 0) << offset << " " << n;
    }
}

TEST(FileSource, ServesTheReadsInsideItsHeldWindowFromItUntilTheNext) {
    testing::TempDir dir;
    const std::string bytes = pattern(5 * step);
    auto src = open_file_source(dir.write("data.bin", bytes));
    ASSERT_TRUE(src);
    const auto matches = [&](std::uint64_t at, std::span<const std::byte> got) {
        return std::memcmp(got.data(), bytes.data() + at, got.size()) == 0;
    };
    Bytes spare;
    const auto window = src->read_held(step, 2 * step, spare);
    ASSERT_TRUE(window);
    EXPECT_TRUE(matches(step, *window));
    EXPECT_TRUE(spare.empty()) << "the file's own buffer holds it";
    const std::uint64_t reads = src->positioned_reads();
    for (const Read r : {Read{step, 30}, Read{step + 12'345, 600}, Read{3 * step - 30, 30}, Read{step, 2 * step}}) {
        Bytes buf(r.n);
        ASSERT_TRUE(src->read_exact_at(r.offset, buf));
        EXPECT_TRUE(matches(r.offset, buf)) << r.offset;
    }
    EXPECT_EQ(src->positioned_reads(), reads);
    // Across its edge, or once the next window is read, the file is read again.
    Bytes across(60);
    ASSERT_TRUE(src->read_exact_at(3 * step - 30, across));
    EXPECT_TRUE(matches(3 * step - 30, across));
    ASSERT_TRUE(src->read_held(4 * step, step, spare));
    Bytes before(30);
    ASSERT_TRUE(src->read_exact_at(step + 100, before));
    EXPECT_TRUE(matches(step + 100, before));
    EXPECT_EQ(src->positioned_reads(), reads + 4) << "two blocks across the edge, the window, one block";
    const auto past = src->read_held(4 * step + 1, step, spare);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind, ReadErrorKind::unexpected_end);
}

TEST(FileSourceSweep, ShowsAFileOfOneWindowInPlace) {
    testing::TempDir dir;
    const std::string bytes = with_signatures(3 * block, {5});
    auto src = open_file_source(dir.write("data.bin", bytes));
    ASSERT_TRUE(src);
    EXPECT_FALSE(src->view(0, 10)) << "before the sweep";
    src->start_sweep(sig);
    read_along(*src, bytes, 0, 4'000, 30);
    const auto whole = src->view(0, 3 * block);
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::memcmp(whole->data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(src->positioned_reads(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(whole->data()) % LineAlignedBytes::line, 0u) << "reads start a cache line";
}

TEST(FileSourceSweep, AFileOfOneBlockDoesNotSweep) {
    testing::TempDir dir;
    auto src = open_file_source(dir.write("data.bin", with_signatures(block, {5})));
    ASSERT_TRUE(src);
    src->start_sweep(sig);
    Bytes buf(30);
    ASSERT_TRUE(src->read_exact_at(0, buf));
    EXPECT_EQ(src->swept(sig).searched_to, 0u);
}

TEST(FileSourceSweep, AFileThatShrankFailsItsReadsAsWithoutASweep) {
    testing::TempDir dir;
    const auto path = dir.write("data.bin", with_signatures(3 * step, {5}));
    auto src = open_file_source(path);
    ASSERT_TRUE(src);
    src->start_sweep(sig);
    Bytes buf(16);
    ASSERT_TRUE(src->read_exact_at(0, buf));
    std::filesystem::resize_file(path, step + block / 2);

    // The next window comes back short, and so does the block the usual path then reads.
    const auto r = src->read_exact_at(step + 100, buf);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReadErrorKind::unexpected_end);
    EXPECT_EQ(src->swept(sig).searched_to, step) << "the short window is not noted";
    EXPECT_FALSE(src->view(0, 10));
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
