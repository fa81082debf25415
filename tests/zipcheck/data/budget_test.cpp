#include "zipcheck/data/budget.h"
#include "zipcheck/data/layers.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using fixtures::gzip;

constexpr std::uint64_t plenty = std::uint64_t{1} << 40;

TEST(CheckBudget, GivesBackWhatAClaimHeldWhenTheClaimEnds) {
    CheckBudget budget({.unpacked = plenty, .held = 100});
    {
        const HeldBytes outer = budget.hold(60);
        HeldBytes inner = budget.hold(40);
        EXPECT_EQ(budget.hold_left(), 0u);
        HeldBytes moved = std::move(inner);
        inner.release();  // a moved-from claim gives back nothing
        EXPECT_EQ(budget.hold_left(), 0u);
    }
    EXPECT_EQ(budget.hold_left(), 100u);
    budget.count_unpacked(150);
    EXPECT_EQ(budget.unpack_left(), plenty - 150);
    EXPECT_FALSE(budget.refused());
}

// Two gzip layers: the outer one unpacks to `middle`, the inner one to `content`.
struct TwoLayers {
    Bytes content = fixtures::printable_text(3'000);
    Bytes middle = gzip(content);
    Bytes file = gzip(middle);
    std::uint64_t both() const { return middle.size() + content.size(); }
};

struct BudgetCase {
    std::string_view name;
    std::uint64_t unpacked_less;  // subtracted from what both layers need
    std::uint64_t held_less;
    std::vector<std::string> want_layers;
    bool want_unchecked;
};

TEST(RemoveLayers, CountsEveryLayerAndHoldsTheOuterWhileTheInnerDecodes) {
    const TwoLayers f;
    // The inner layer decodes while the outer one's content is still held, so both need room at once.
    const std::vector<BudgetCase> cases = {
        {"both fit exactly", 0, 0, {"gzip", "gzip"}, false},
        {"one decoded byte too few", 1, 0, {"gzip", "gzip"}, true},
        {"one held byte too few", 0, 1, {"gzip", "gzip"}, true},
        {"not even the outer layer fits", f.content.size() + 1, 0, {"gzip"}, true},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource src(f.file);
        CheckBudget budget({.unpacked = f.both() - c.unpacked_less, .held = f.both() - c.held_less});
        const auto result = remove_layers(src, {.budget = &budget});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->layers, c.want_layers);
        EXPECT_EQ(result->unchecked, c.want_unchecked);
        EXPECT_EQ(budget.refused(), c.want_unchecked);
        EXPECT_EQ(result->content.has_value(), !c.want_unchecked);
        if (!c.want_unchecked) {
            EXPECT_EQ(fixtures::text_of(*result->content), fixtures::text_of(f.content));
        }
        // What was handed back is the caller's to hold.
        EXPECT_EQ(budget.hold_left(), f.both() - c.held_less);
    }
}

// Incompressible, so that the layer's buffer is reserved above 32 MiB at once and backed by large
// pages where the system has them: the bytes and the budget's count must be those of any other
// layer, to the byte.
TEST(RemoveLayers, ALayerInLargePagesGivesItsBytesAndKeepsTheBudgetToTheByte) {
    const Bytes content = fixtures::random_bytes(9 * budget_mebibyte);
    MemorySource src(gzip(content));
    struct Case {
        std::string_view name;
        std::uint64_t less;
        bool want_unchecked;
    };
    for (const Case& c : {Case{"exactly enough", 0, false}, Case{"one byte short", 1, true}}) {
        SCOPED_TRACE(c.name);
        CheckBudget budget({.unpacked = content.size() - c.less, .held = plenty});
        const auto result = remove_layers(src, {.budget = &budget});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->unchecked, c.want_unchecked);
        if (c.want_unchecked) continue;
        ASSERT_TRUE(result->content);
        EXPECT_TRUE(*result->content == content);
        EXPECT_EQ(budget.unpack_left(), 0u);
        EXPECT_EQ(budget.hold_left(), plenty);
    }
}

TEST(RemoveLayers, BudgetSpentLeavesTheFileUncheckedWhereTheCapWouldMakeItUnreadable) {
    const Bytes content = fixtures::printable_text(10'000);
    MemorySource src(gzip(content));
    CheckBudget roomy({.unpacked = plenty, .held = plenty});
    EXPECT_FALSE(remove_layers(src, {.budget = &roomy, .layer_cap = 9'999})) << "past the cap, the layer is an error as before";
    CheckBudget tight({.unpacked = 9'999, .held = plenty});
    const auto spent = remove_layers(src, {.budget = &tight, .layer_cap = 10'000});
    ASSERT_TRUE(spent);
    EXPECT_TRUE(spent->unchecked);
}

TEST(RemoveLayers, ABudgetSpentByEarlierWorkRefusesTheFirstLayer) {
    MemorySource src(gzip(fixtures::printable_text(100)));
    CheckBudget budget({.unpacked = 1'000, .held = plenty});
    budget.count_unpacked(1'000);
    const auto result = remove_layers(src, {.budget = &budget});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->unchecked);
    EXPECT_EQ(result->layers, std::vector<std::string>{"gzip"});
}

}  // namespace
}  // namespace kestrix::zipcheck
