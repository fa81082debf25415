/*
 * Checks the two guards that parsing of untrusted lengths leans on: a little-endian reader whose
 * first failed read makes it stay failed, so a caller can read several fields and test ok() once,
 * and 64-bit additions that report or clamp a wrap.
 */
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/le_reader.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrix::zipcheck {
namespace {

using testing::to_bytes;

TEST(LeReader, ReadsLittleEndianFieldsInOrder) {
    // Fifteen bytes are exactly 1 + 2 + 4 + 8, so the four reads leave nothing over.
    const auto bytes = to_bytes(std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 15));
    LeReader r(bytes);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x0302);
    EXPECT_EQ(r.u32(), 0x07060504u);
    EXPECT_EQ(r.u64(), 0x0f0e0d0c0b0a0908u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(LeReader, ReadPastTheEndYieldsZeroAndSticks) {
    const auto bytes = to_bytes("abc");
    LeReader r(bytes);
    // Four bytes are wanted and three are there: the result is zero, not a partial value.
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0u);  // nothing more comes out once a read failed
    EXPECT_TRUE(r.bytes(1).empty());
    EXPECT_FALSE(r.ok());
}

TEST(LeReader, BytesAtMostCutsAtTheEndWithoutFailing) {
    const auto bytes = to_bytes("abcdef");
    LeReader r(bytes);
    r.skip(4);
    EXPECT_EQ(r.bytes_at_most(10).size(), 2u);
    EXPECT_TRUE(r.ok());
}

TEST(CheckedMath, RefusesSumsThatWrap) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // The sum lands exactly on the largest value and must still be accepted; one more wraps.
    EXPECT_EQ(checked_add(max - 1, 1), max);
    EXPECT_EQ(checked_add(max, 1), std::nullopt);
    EXPECT_EQ(saturating_add(max - 5, 100), max);
    EXPECT_EQ(saturating_add(2, 3), 5u);
}

}  // namespace
}  // namespace kestrix::zipcheck
