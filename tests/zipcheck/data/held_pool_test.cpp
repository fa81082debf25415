#include "zipcheck/data/budget.h"
#include "zipcheck/data/held_pool.h"
#include "zipcheck/data/layers.h"
#include "zipcheck/data/limited_sink.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <string>
#include <vector>
#include <chrono>
#include <future>
#include <thread>

namespace kestrix::zipcheck {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t allowance = 1000;

// Long enough that a claim that should wait has visibly not returned.
constexpr auto still_waiting = 50ms;

// A file that held nothing leaves without the pool's lock; the file after it is then the
// oldest at once, and a claim past the allowance does not wait (it would wait forever here).
TEST(HeldPool, AFileThatLeftWithoutTheLockIsNoLongerTheOldest) {
    const std::atomic<bool> cancel{false};
    HeldPool pool(10, cancel);
    HeldPool::Seat* first = pool.enter(0);
    pool.enter(1);
    pool.leave_seat(first);
    EXPECT_TRUE(pool.acquire(1, 100));
    EXPECT_EQ(pool.peak(), 100u);
    pool.release(1, 100);
    pool.leave(1);
}

TEST(HeldPool, TheOldestFileHoldsWhatItsBudgetAllowsWithoutWaiting) {
    const std::atomic<bool> cancel{false};
    HeldPool pool(allowance, cancel);
    pool.enter(3);
    pool.enter(4);
    EXPECT_TRUE(pool.acquire(3, 10 * allowance));
    EXPECT_TRUE(pool.acquire(4, allowance));  // a later file up to the allowance, beside it
    EXPECT_EQ(pool.peak(), 11 * allowance);
}

TEST(HeldPool, ALaterFileWaitsAboveTheAllowanceUntilItIsTheOldest) {
    const std::atomic<bool> cancel{false};
    HeldPool pool(allowance, cancel);
    pool.enter(0);
    pool.enter(1);
    ASSERT_TRUE(pool.acquire(0, 5 * allowance));
    ASSERT_TRUE(pool.acquire(1, allowance / 2));

    auto claim = std::async(std::launch::async, [&] { return pool.acquire(1, allowance); });
    EXPECT_EQ(claim.wait_for(still_waiting), std::future_status::timeout);
    pool.release(0, 5 * allowance);  // giving bytes back does not make it the oldest
    EXPECT_EQ(claim.wait_for(still_waiting), std::future_status::timeout);
    pool.leave(0);
    EXPECT_TRUE(claim.get());
    EXPECT_EQ(pool.peak(), 5 * allowance + allowance / 2);
}

TEST(HeldPool, ALaterFileGoesOnOnceItsOwnBytesFitAgain) {
    const std::atomic<bool> cancel{false};
    HeldPool pool(allowance, cancel);
    pool.enter(0);
    pool.enter(1);
    ASSERT_TRUE(pool.acquire(1, allowance));
    auto claim = std::async(std::launch::async, [&] { return pool.acquire(1, allowance / 2); });
    EXPECT_EQ(claim.wait_for(still_waiting), std::future_status::timeout);
    pool.release(1, allowance);
    EXPECT_TRUE(claim.get());
}

TEST(HeldPool, ACancelEndsAWaitWithoutCountingTheClaim) {
    std::atomic<bool> cancel{false};
    HeldPool pool(allowance, cancel);
    pool.enter(0);
    pool.enter(1);
    auto claim = std::async(std::launch::async, [&] { return pool.acquire(1, 2 * allowance); });
    EXPECT_EQ(claim.wait_for(still_waiting), std::future_status::timeout);
    cancel = true;
    EXPECT_FALSE(claim.get());
    EXPECT_EQ(pool.peak(), 0u);
}

// The bytes go back to the pool when the budget's claim ends, so a waiting file can go on.
TEST(HeldPool, ABudgetSeatedInThePoolClaimsAndGivesBackThroughIt) {
    const std::atomic<bool> cancel{false};
    HeldPool pool(allowance, cancel);
    pool.enter(0);
    pool.enter(1);
    CheckBudget later(default_budget_limits, PoolSeat{&pool, 1});
    {
        const HeldBytes held = later.hold(allowance);
        EXPECT_EQ(later.hold_left(), default_budget_limits.held - allowance);
    }
    EXPECT_EQ(later.hold_left(), default_budget_limits.held);
    const HeldBytes again = later.hold(allowance);  // would wait for ever had the first claim stayed
    EXPECT_EQ(pool.peak(), allowance);
}

TEST(HeldPool, ALaterFilesDecodedLayerWaitsBeforeItsBufferOutgrowsTheAllowance) {
    const std::atomic<bool> cancel{false};
    HeldPool pool(allowance, cancel);
    pool.enter(0);
    pool.enter(1);
    const std::string content(20 * allowance, 'k');
    const auto packed = testing::to_bytes(testing::gzip(content));
    auto layer = std::async(std::launch::async, [&] {
        return decode_layer(CompressionKind::gzip, InputStream(std::span<const std::byte>(packed)), 100 * allowance,
                            PoolSeat{&pool, 1});
    });
    EXPECT_EQ(layer.wait_for(still_waiting), std::future_status::timeout);
    EXPECT_LE(pool.peak(), allowance) << "what it decoded so far fits in the allowance";
    pool.leave(0);
    const LayerOutput out = layer.get();
    EXPECT_EQ(out.bytes.size(), content.size());
    EXPECT_FALSE(out.failed);
    pool.leave(1);
}

TEST(HeldPool, ASinkWithoutAPoolGrowsAsBefore) {
    GrowingClaim claim(PoolSeat{});
    LimitedSink sink(10 * allowance, &claim);
    const std::vector<std::byte> data(5 * allowance, std::byte{1});
    EXPECT_TRUE(sink.write(data));
    EXPECT_EQ(sink.bytes().size(), data.size());
}

}  // namespace
}  // namespace kestrix::zipcheck
