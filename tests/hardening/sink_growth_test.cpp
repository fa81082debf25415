// A layer may inflate to the full 2 GiB cap; the sink's limit sits one byte above the cap so that
// a longer output is caught. Growing the buffer for that one byte must not copy the full buffer
// into a second one, or a 10 MB gzip bomb holds 4 GiB at once.
#include "zipcheck/data/limited_sink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace kestrix::zipcheck {
namespace {

TEST(SinkGrowth, ReachesTheByteOverTheCapWithoutMovingAFullBuffer) {
    constexpr std::size_t cap = 1u << 20;
    LimitedSink sink(cap + 1);
    const std::vector<std::byte> piece(64 * 1024, std::byte{0});
    for (std::size_t written = 0; written < cap; written += piece.size()) ASSERT_TRUE(sink.write(piece).has_value());
    const std::byte* full = sink.bytes().data();

    EXPECT_FALSE(sink.write(piece).has_value());  // one byte fits, the rest is refused
    EXPECT_TRUE(sink.limit_exceeded());
    EXPECT_EQ(sink.bytes().size(), cap + 1);
    EXPECT_EQ(sink.bytes().data(), full) << "the full buffer was copied to add one byte";
    EXPECT_LE(sink.capacity(), cap + 1);
}

}  // namespace
}  // namespace kestrix::zipcheck
