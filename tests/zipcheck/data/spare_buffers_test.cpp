/*
 * Checks a store that keeps used buffers by slot so that their capacity can be used again. A
 * buffer is offered with keep, and take hands back the largest one kept, emptied, and leaves the
 * slot with none. Buffers above kept_capacity are not held.
 */
#include "zipcheck/data/spare_buffers.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

Bytes with_capacity(std::size_t n) {
    Bytes b;
    b.reserve(n);
    // The buffer is given contents so that the later check for an empty one means something.
    b.resize(n / 2);
    return b;
}

TEST(SpareBuffers, GivesBackTheLargestSmallBufferOfItsSlotEmpty) {
    struct Case {
        std::string_view name;
        std::vector<std::size_t> kept;  // capacities offered to slot 1, in order
        std::size_t want_at_least;       // capacity of what `take` then gives
        std::size_t want_at_most;
    };
    constexpr std::size_t cap = SpareBuffers::kept_capacity;
    const Case cases[] = {
        {"nothing kept", {}, 0, 0},
        {"one kept", {1000}, 1000, cap},
        {"the larger of two", {1000, 50'000, 2000}, 50'000, cap},
        {"exactly the most kept", {cap}, cap, cap},
        {"too large to keep", {cap + 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpareBuffers spares;
        for (const std::size_t n : c.kept) spares.keep(1, with_capacity(n));
        const Bytes got = spares.take(1);
        EXPECT_TRUE(got.empty());
        EXPECT_GE(got.capacity(), c.want_at_least);
        EXPECT_LE(got.capacity(), c.want_at_most);
        EXPECT_EQ(spares.take(1).capacity(), 0u) << "a buffer is taken once";
        EXPECT_EQ(spares.take(2).capacity(), 0u) << "slots are apart";
    }
}

TEST(SpareBuffers, GivesEveryDepthASlotOfItsOwnAndTheDeepestTheLast) {
    EXPECT_NE(SpareBuffers::copy_slot(0), SpareBuffers::input_slot);
    // Depths beyond the slots share the last one, as the check at 100 shows, so the loop stops
    // before two neighbours could be equal.
    for (unsigned depth = 0; depth + 2 < SpareBuffers::slots; ++depth)
        EXPECT_NE(SpareBuffers::copy_slot(depth), SpareBuffers::copy_slot(depth + 1));
    EXPECT_EQ(SpareBuffers::copy_slot(100), SpareBuffers::slots - 1);
}

}  // namespace
}  // namespace kestrix::zipcheck
