/*
 * Tests a sink that collects output under a byte limit and a reader that looks ahead in its input
 * before consuming it. The sink takes bytes by write, or lends a buffer by room and counts only
 * what commit then names. Its tests also pin how the buffer grows, since its capacity may not pass
 * the limit. The reader is driven over plain memory and over a source that can fail at a chosen
 * offset.
 */
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/data/peek_reader.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrix::zipcheck {
namespace {

using fixtures::bytes_of;
using fixtures::text_of;

// A write that does not fit is cut, not dropped: with a limit of 5, abc and def leave abcde, and
// the second write returns limit_exceeded. An empty write succeeds even at a limit of zero.
TEST(LimitedSink, KeepsWhatFitsAndRefusesTheRest) {
    struct Case {
        std::string_view name;
        std::uint64_t limit;
        std::vector<std::string_view> writes;
        std::string_view want;
        bool want_exceeded;
    };
    const Case cases[] = {
        {"under the limit", 10, {"abc", "def"}, "abcdef", false},
        {"exactly the limit", 6, {"abc", "def"}, "abcdef", false},
        {"one byte over", 5, {"abc", "def"}, "abcde", true},
        {"full sink offered more", 3, {"abc", "d"}, "abc", true},
        {"empty writes always succeed", 0, {"", ""}, "", false},
        {"zero limit", 0, {"a"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LimitedSink sink(c.limit);
        bool refused = false;
        for (const auto w : c.writes) {
            const auto r = sink.write(bytes_of(w));
            if (!r) {
                EXPECT_EQ(r.error(), SinkError::limit_exceeded);
                refused = true;
            }
        }
        EXPECT_EQ(text_of(sink.bytes()), c.want);
        EXPECT_EQ(sink.limit_exceeded(), c.want_exceeded);
        EXPECT_EQ(refused, c.want_exceeded);
        EXPECT_FALSE(sink.alloc_failed());
        EXPECT_LE(sink.capacity(), c.limit);
    }
}

TEST(LimitedSink, LendsRoomUpToItsLimitAndKeepsOnlyWhatIsCommitted) {
    struct Case {
        std::string_view name;
        std::uint64_t limit;
        std::size_t asked;                 // each time
        std::vector<std::size_t> commits;  // of each room lent
        std::size_t want_size;
    };
    const Case cases[] = {
        {"under the limit", 100, 10, {10, 4, 10}, 24},
        {"the last room ends at the limit", 12, 10, {10, 2}, 12},
        {"nothing committed", 50, 8, {0, 0}, 0},
        {"zero limit", 0, 8, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitedSink sink(c.limit);
        for (const std::size_t n : c.commits) {
            // Taken before the loan, since commit changes the size. With a limit of 12 and 10
            // bytes committed, 2 are left, so a request for 10 lends just those 2.
            const std::size_t left = static_cast<std::size_t>(c.limit) - sink.bytes().size();
            const auto room = sink.room(c.asked);
            // At least what was asked where the limit allows it, more only where the buffer has it.
            EXPECT_GE(room.size(), std::min(c.asked, left));
            EXPECT_LE(room.size(), left);
            for (std::size_t i = 0; i < n; ++i) room[i] = std::byte{'r'};
            sink.commit(n);
        }
        EXPECT_EQ(text_of(sink.bytes()), std::string(c.want_size, 'r'));
        EXPECT_TRUE(sink.room(c.asked).empty() == (c.want_size == c.limit));
        // Asking a full sink for room gives an empty span and does not count as an overrun.
        EXPECT_FALSE(sink.limit_exceeded());
        EXPECT_FALSE(sink.alloc_failed());
        EXPECT_LE(sink.capacity(), c.limit);
    }
}

TEST(LimitedSink, TakesAnExpectedLengthAsAHintWithinItsLimit) {
    LimitedSink small(100);
    small.expect(1'000'000);
    EXPECT_EQ(small.capacity(), 100u);
    LimitedSink huge(UINT64_MAX);
    huge.expect(static_cast<std::uint64_t>(Bytes{}.max_size()) + 1);  // cannot be had: ignored, not a failure
    EXPECT_FALSE(huge.alloc_failed());
    EXPECT_TRUE(huge.write(bytes_of("still writes")));
}

TEST(LimitedSink, LendsAReservedBufferToItsEndBeforeGrowingIt) {
    // Three whole steps fit, and after them 100 bytes are left. That is less than a step, so the
    // fourth request has to grow the buffer, which ends the loop.
    constexpr std::size_t reserved = 3 * LimitedSink::spare_room + 100;
    LimitedSink sink(UINT64_MAX);
    sink.expect(reserved);
    ASSERT_EQ(sink.capacity(), reserved);
    const std::byte* first = sink.bytes().data();
    std::vector<std::size_t> lent;
    while (sink.capacity() == reserved) {
        const auto room = sink.room(1 << 20);
        lent.push_back(room.size());
        sink.commit(std::min(room.size(), LimitedSink::spare_room));
    }
    // Lent as far as the reservation goes while a step's worth is left; only then grown, once.
    EXPECT_EQ(lent, (std::vector<std::size_t>{reserved, reserved - LimitedSink::spare_room,
                                              reserved - 2 * LimitedSink::spare_room, 1 << 20}));
    EXPECT_NE(sink.bytes().data(), first);
    EXPECT_EQ(sink.bytes().size(), 4 * LimitedSink::spare_room);
}

TEST(LimitedSink, GrowsByDoublingAndNeverPastItsLimit) {
    LimitedSink sink(1000);
    const Bytes piece(100, std::byte{'x'});
    std::vector<std::size_t> capacities;
    while (sink.write(piece)) capacities.push_back(sink.capacity());
    // The buffer goes from 400 to 800 when 500 bytes are needed; at 900 a doubling would give
    // 1,600, so it is held to 1,000. The eleventh write does not fit and ends the loop.
    EXPECT_EQ(capacities, (std::vector<std::size_t>{100, 200, 400, 400, 800, 800, 800, 800, 1000, 1000}));
    EXPECT_EQ(sink.bytes().size(), 1000u);
}

TEST(LimitedSink, GrowsStraightToALimitOneByteOverADoubling) {
    // Doubling reaches 800, one byte short of this limit. The sink takes 801 at once on the fifth
    // write and so needs no second move for the last byte.
    LimitedSink sink(801);
    const Bytes piece(100, std::byte{'x'});
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(sink.write(piece));
        capacities.push_back(sink.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{100, 200, 400, 400, 801, 801, 801, 801}));
    // The byte that shows the overrun lands in the buffer as it is.
    const std::byte* full = sink.bytes().data();
    // Eight writes filled 800 bytes, so one byte of this ninth is kept and the rest refused.
    EXPECT_FALSE(sink.write(piece));
    EXPECT_EQ(sink.bytes().size(), 801u);
    EXPECT_EQ(sink.bytes().data(), full);
}

TEST(LimitedSink, ReportsAFailedAllocation) {
    // A limit no allocator can meet, with one write asking for more than the address space allows.
    LimitedSink sink(UINT64_MAX);
    const Bytes piece(16, std::byte{1});
    ASSERT_TRUE(sink.write(piece));
    // Growing past max_size() fails just as an exhausted allocator does.
    Bytes big;
    // Only the first 16 bytes of this span exist, so the test relies on the sink failing on the
    // length before it copies anything.
    const std::span<const std::byte> huge(piece.data(), big.max_size());
    const auto r = sink.write(huge);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SinkError::out_of_memory);
    EXPECT_TRUE(sink.alloc_failed());
    EXPECT_EQ(sink.bytes().size(), 16u);
}

/// Hands out at most `piece` bytes a read, then fails once `fail_after` bytes were given.
class ChoppySource final : public Source {
public:
    ChoppySource(Bytes bytes, std::uint64_t fail_after) : bytes_(std::move(bytes)), fail_after_(fail_after) {}
    [[nodiscard]] std::uint64_t len() const override { return bytes_.size(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        // A read that would end past fail_after_ fails whole and copies nothing; one that ends
        // exactly there succeeds.
        if (offset + buffer.size() > fail_after_) return std::unexpected(ReadError{ReadErrorKind::os_error, 5});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
        return {};
    }

private:
    Bytes bytes_;
    std::uint64_t fail_after_;
};

TEST(PeekReader, LooksAheadWithoutConsuming) {
    const Bytes data = bytes_of("abcdefgh");
    PeekReader reader{InputStream(std::span<const std::byte>(data))};
    auto first = reader.peek(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(text_of(*first), "abc");
    reader.consume(2);
    auto rest = reader.available();
    ASSERT_TRUE(rest);
    EXPECT_EQ(text_of(*rest), "cdefgh");
    // Consuming more than is left just empties the reader; the peek after it returns an empty view
    // and no error.
    reader.consume(100);
    auto after = reader.peek(6);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty());
    EXPECT_TRUE(reader.at_end());
}

TEST(PeekReader, FillsInPiecesOf64KiBAcrossTheSource) {
    const Bytes data = fixtures::random_bytes(150'000);
    ChoppySource src(data, UINT64_MAX);
    PeekReader reader{InputStream(src)};
    std::size_t total = 0;
    for (;;) {
        auto avail = reader.available();
        ASSERT_TRUE(avail);
        if (avail->empty()) break;
        EXPECT_LE(avail->size(), PeekReader::fill_len);
        // Comparing the first byte at the running total ties the piece to its place in the data.
        EXPECT_EQ((*avail)[0], data[total]);
        total += avail->size();
        reader.consume(avail->size());
    }
    EXPECT_EQ(total, data.size());
}

TEST(PeekReader, KeepsBufferedBytesAfterAReadErrorAndThenStops) {
    // The first fill ends at fill_len and succeeds; the next would run past the failing point ten
    // bytes later.
    ChoppySource src(fixtures::random_bytes(100'000), PeekReader::fill_len + 10);
    PeekReader reader{InputStream(src)};
    auto first = reader.available();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), PeekReader::fill_len);
    // Three bytes stay buffered, fewer than the six asked for next, so that peek has to go to the
    // source.
    reader.consume(PeekReader::fill_len - 3);

    const auto failed = reader.peek(6);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ReadErrorKind::os_error);
    // The error is reported once. at_end() is true although three bytes are still buffered, and
    // the next peek returns those without an error.
    EXPECT_TRUE(reader.at_end());
    auto left = reader.peek(6);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 3u);
}

}  // namespace
}  // namespace kestrix::zipcheck
