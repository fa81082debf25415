/*
 * Checks the search for a four-byte signature through a source, above all where a match lies
 * across the seam of two windows. The first tests plant signatures in memory and compare the
 * offsets found. The swept ones put a guarded source over a real file, start a sweep, make reads
 * as a walk would, and then search: the search may build on what the sweep noted, but must find
 * the same offsets as without it. The sweep has to be started before those reads for them to
 * count.
 */
#include "zipcheck/archive/signature_search.h"

#include "support/temp_dir.h"
#include "zipcheck/source/file_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace kestrix::zipcheck {
namespace {

std::vector<std::uint64_t> matches_in(std::uint64_t len, const std::vector<std::uint64_t>& at) {
    Bytes bytes(len, std::byte{'.'});
    // The copy is unchecked, so an offset must be at most len - 4. The dots around it cannot form
    // a signature by themselves.
    for (const auto a : at) std::memcpy(bytes.data() + a, "PK\x03\x04", 4);
    MemorySource src(std::move(bytes));
    std::vector<std::uint64_t> found;
    auto searched = for_each_signature(src, local_header_sig, [&](std::uint64_t offset) {
        found.push_back(offset);
        return SearchStep::next;
    });
    EXPECT_TRUE(searched.has_value());
    return found;
}

TEST(SignatureSearch, CountsEveryMatchOnceAcrossWindowSeams) {
    constexpr std::uint64_t step = search_window_step;
    // Each straddles or touches a seam: windows hold 8 MiB + 3 bytes and count matches in their first 8 MiB.
    const std::vector<std::uint64_t> at = {0, step - 3, step + 1, 2 * step - 1, 2 * step + 100};
    // A match belongs to the window its first byte is in. The one at step - 3 ends at byte step,
    // which the first window still sees through its 3 extra bytes; the one at step + 1 follows
    // directly and belongs to the second. Comparing the lists also fixes ascending order and rules
    // out a match reported twice.
    EXPECT_EQ(matches_in(2 * step + 200, at), at);
    // One signature at a time, so no neighbour can hide a miss. The match at step - 1 needs all 3
    // extra bytes, and 2 * step - 4 fills the last four bytes of the source.
    for (const std::uint64_t one : {step - 4, step - 2, step - 1, step, 2 * step - 4}) {
        SCOPED_TRACE(one);
        EXPECT_EQ(matches_in(2 * step, {one}), std::vector<std::uint64_t>{one});
    }
}

TEST(SignatureSearch, StopsWhenAsked) {
    MemorySource src(Bytes(100, std::byte{'P'}));
    int calls = 0;
    auto searched = for_each_signature(src, signature('P', 'P'), [&](std::uint64_t) {
        ++calls;
        return SearchStep::stop;
    });
    EXPECT_TRUE(searched.has_value());
    EXPECT_EQ(calls, 0);  // 'P','P' is not "PK" followed by the bytes: no match at all
    Bytes pk(100, std::byte{0});
    std::memcpy(pk.data() + 10, "PK\x03\x04PK\x03\x04", 8);
    MemorySource two(std::move(pk));
    // Signatures stand at 10 and 14, so a search that ignored the stop would call twice. The
    // counter is still 0 from the search above. Stopping early counts as success, not as an error.
    auto first = for_each_signature(two, local_header_sig, [&](std::uint64_t) {
        ++calls;
        return SearchStep::stop;
    });
    EXPECT_TRUE(first.has_value());
    EXPECT_EQ(calls, 1);
}

std::vector<std::uint64_t> all_matches(Source& src, std::expected<void, ReadError>* result = nullptr) {
    std::vector<std::uint64_t> found;
    auto searched = for_each_signature(src, local_header_sig, [&](std::uint64_t offset) {
        found.push_back(offset);
        return SearchStep::next;
    });
    if (result != nullptr) *result = searched;
    // Without a result pointer a failed search fails the test here; with one, judging the outcome
    // is left to the caller.
    EXPECT_TRUE(result != nullptr || searched.has_value());
    return found;
}

struct SweptCase {
    std::string_view name;
    SweepLimits limits;
    std::uint64_t walked_to;  // how far the walk's reads went before the search
    // Read in the order given, which may go backwards.
    std::vector<std::uint64_t> then;  // reads after that, such as jumps past large entries
    bool each_byte_once = true;       // false where a limit of the notes was reached
};

// A file of 20 MiB: signatures at the seams of the sweep's windows and of the search's own.
class SweptSearch : public ::testing::TestWithParam<SweptCase> {};

TEST_P(SweptSearch, FindsWhatASearchOfItsOwnFinds) {
    const auto& c = GetParam();
    constexpr std::uint64_t len = 20 << 20;
    const std::vector<std::uint64_t> at = {0,
                                           FileSource::sweep_step - 2,
                                           3 * FileSource::sweep_step + 7,
                                           search_window_step - 1,
                                           search_window_step + 5,
                                           2 * search_window_step + 1,
                                           len - 4};
    std::string bytes(len, '.');
    // Replaces four bytes by four, so the length and the later offsets stay as they are. The
    // explicit count belongs to the signature, not to a terminated string.
    for (const auto a : at) bytes.replace(a, 4, "PK\x03\x04", 4);
    testing::TempDir dir;
    auto file = open_file_source(dir.write("data.bin", bytes), c.limits);
    ASSERT_TRUE(file);
    const std::atomic<bool> cancel{false};
    GuardedSource src(*file, cancel);
    src.start_sweep(local_header_sig);
    Bytes head(30);
    // Small reads 100,000 bytes apart, so most bytes are left for the sweep to cover. With
    // walked_to at 0 there are none; at 20 MiB the last one starts at 20,900,000.
    for (std::uint64_t offset = 0; offset + head.size() <= c.walked_to; offset += 100'000)
        ASSERT_TRUE(src.read_exact_at(offset, head));
    for (const std::uint64_t offset : c.then) ASSERT_TRUE(src.read_exact_at(offset, head));
    EXPECT_EQ(all_matches(src), at);
    // Each byte once, but for the windows' three bytes of overlap and a block read behind the sweep.
    if (c.each_byte_once) {
        // Counts the walk's reads and the search's together. The slack of len / 1000 is 20,971
        // bytes, far too little for reading the file a second time.
        EXPECT_LE(file->bytes_read(), len + len / 1000 + FileSource::block_len);
    }
}

// Seven signatures are planted, so a limit of 2 notes is passed, and three jumps of more than 1
// MiB pass a limit of 1 skip. The names become test names, so they are limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweptSearch,
    ::testing::Values(SweptCase{"AfterAWalkThroughTheWholeFile", {}, 20 << 20},
                      SweptCase{"AfterAWalkThroughPartOfIt", {}, 9 << 20},
                      SweptCase{"WhenTheNotesStoppedAtTheirLimit", {.notes = 2}, 20 << 20, {}, false},
                      SweptCase{"WhenTheWalkJumpedAGap", {.longest_gap = 1 << 20}, 1 << 20, {5 << 20, (5 << 20) + 100}},
                      // Over the search's own seams, up to the last window, and out of order.
                      SweptCase{"WhenTheWalkJumpedGaps", {.longest_gap = 1 << 20}, 1 << 20,
                                {(8 << 20) - 10, (17 << 20) + 1, 3 << 20, (20 << 20) - 30}},
                      SweptCase{"WhenTheWalkJumpedMoreGapsThanItNotes", {.longest_gap = 1 << 20, .skips = 1}, 1 << 20,
                                {5 << 20, 9 << 20, 15 << 20}, false},
                      SweptCase{"WhenNothingWasRead", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SweptSearch, ACancelStopsItBeforeAnyNotedOffset) {
    std::string bytes(3 << 20, '.');
    bytes.replace(10, 4, "PK\x03\x04", 4);
    testing::TempDir dir;
    auto file = open_file_source(dir.write("data.bin", bytes));
    ASSERT_TRUE(file);
    std::atomic<bool> cancel{false};
    GuardedSource src(*file, cancel);
    src.start_sweep(local_header_sig);
    Bytes tail(30);
    ASSERT_TRUE(src.read_exact_at(bytes.size() - tail.size(), tail));
    // Makes sure the one read at the end swept the whole file, including the signature at 10. The
    // search below then has something noted that it could report without reading.
    ASSERT_EQ(src.swept(local_header_sig).searched_to, bytes.size());

    cancel = true;
    // Starts out holding success, so the failure checked below must have come from the search.
    std::expected<void, ReadError> searched;
    EXPECT_TRUE(all_matches(src, &searched).empty());
    ASSERT_FALSE(searched);
    EXPECT_EQ(searched.error().kind, ReadErrorKind::cancelled);
    EXPECT_TRUE(src.saw_cancel());
}

}  // namespace
}  // namespace kestrix::zipcheck
