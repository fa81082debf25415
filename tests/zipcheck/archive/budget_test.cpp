/*
 * Builds archives in memory and checks them under limits on two separate figures: the bytes
 * decoded in total and the bytes held at one time. Many of the limits sit exactly on the computed
 * cost or one byte below it, so a byte charged twice or forgotten changes the result. The walk
 * spends from its budget as it goes, so a fresh budget is made for each check. Most tests compare
 * the findings as text; the last two also go through `check_source` to see the verdict.
 */
#include "zipcheck/archive/nesting.h"
#include "zipcheck/archive/walk.h"
#include "zipcheck/check_source.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/data/layers.h"

#include "../structure/outcome_text.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using testing::ZipBuilder;

// Set for one figure when a case is about the other, so that only the tight limit can refuse
// anything.
constexpr std::uint64_t plenty = std::uint64_t{1} << 40;
constexpr std::uint64_t head = 4;  // the bytes read to recognise a nested archive

// The figures every file within the single caps needs: a 2 GiB layer whose content holds a 2 GiB
// nested archive is decoded and held whole, with the nested head read besides.
static_assert(default_budget_limits.unpacked >= layer_output_cap + head + max_nested_in_memory);
static_assert(default_budget_limits.held >= layer_output_cap + max_nested_in_memory);

// Opening `clean` adds no finding and opening `evil` adds a name-traversal risk, so the risk
// proves that a nested archive was really opened.
const std::string clean = ZipBuilder{}.add("inner.txt", "clean content for the nested archive").build_string();
const std::string evil = ZipBuilder{}.add("../evil", "x").build_string();

// `mark_unchecked` must get the same budget the walk has spent from: a new one would know nothing
// of what was refused.
std::string walk(const std::string& bytes, BudgetLimits limits) {
    MemorySource src(testing::to_bytes(bytes));
    CheckBudget budget(limits);
    return test::outcome_text(mark_unchecked(walk_archive(src, 0, budget), budget));
}

std::string deflated(std::string_view name, const std::string& content) {
    return ZipBuilder{}.add(std::string(name), content, ZipBuilder::deflate).build_string();
}

struct Case {
    std::string_view name;
    std::string bytes;
    BudgetLimits limits;
    // The whole outcome as text: findings joined by " | ", a nested place written as "outer >
    // inner", and a bare "findings:" when there are none.
    std::string_view want;
};

void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.bytes, c.limits), c.want);
    }
}

TEST(CheckBudget, CountsTheDecodedBytesOfAllNestedEntriesTogether) {
    const std::string three =
        ZipBuilder{}.add("a.zip", clean, ZipBuilder::deflate).add("b.zip", clean, ZipBuilder::deflate)
            .add("c.zip", clean, ZipBuilder::deflate).build_string();
    // A nested archive is charged twice, once for its head and once for the full decoding. With a
    // limit of `each + head`, a.zip takes `each`, the head of b.zip takes the last 4 bytes, and
    // nothing is left for b.zip's content or for c.zip.
    const std::uint64_t each = head + clean.size();
    run({
        {"three entries fit exactly", three, {.unpacked = 3 * each, .held = plenty}, "findings:"},
        {"the third is one byte short", three, {.unpacked = 3 * each - 1, .held = plenty}, "not_checked:budget-spent@c.zip"},
        {"the second and third are refused", three, {.unpacked = each + head, .held = plenty},
         "not_checked:budget-spent@b.zip | not_checked:budget-spent@c.zip"},
    });
}

TEST(CheckBudget, CountsLayersAndTheEntriesInsideThemTogether) {
    const std::string inner = deflated("x.zip", clean);
    const std::string layered = testing::gzip(inner);
    // In the order of spending: the gzip layer is decoded to `inner`, then the head of x.zip is
    // read, then x.zip is decoded whole. One byte less therefore stops at x.zip, while a limit
    // below `inner.size()` stops at the layer, before any entry has a name to report.
    const std::uint64_t all = inner.size() + head + clean.size();
    run({
        {"layer and entry fit exactly", layered, {.unpacked = all, .held = plenty}, "info:compression-layers@"},
        {"the entry is one byte short", layered, {.unpacked = all - 1, .held = plenty}, "info:compression-layers@ | not_checked:budget-spent@x.zip"},
        {"the layer itself does not fit", layered, {.unpacked = inner.size() - 1, .held = plenty},
         "info:compression-layers@ | not_checked:budget-spent@"},
        // The layer's content stays held while the nested copy is made.
        {"layer and copy held together fit", layered, {.unpacked = plenty, .held = inner.size() + clean.size()},
         "info:compression-layers@"},
        {"the copy is one byte too many", layered, {.unpacked = plenty, .held = inner.size() + clean.size() - 1},
         "info:compression-layers@ | not_checked:budget-spent@x.zip"},
    });
}

TEST(CheckBudget, HoldsTheCopiesOfEveryOpenLevelButNotOfFinishedSiblings) {
    const std::string middle = deflated("y.zip", clean);
    const std::string two_levels = deflated("x.zip", middle);
    const std::string siblings =
        ZipBuilder{}.add("a.zip", middle, ZipBuilder::deflate).add("b.zip", middle, ZipBuilder::deflate).build_string();
    // While y.zip is open, the copy of x.zip (`middle`) and the copy of y.zip (`clean`) are both
    // held. The siblings need that same sum one after the other, so b.zip fits only if a.zip has
    // given back both of its copies.
    run({
        {"both levels held at once fit", two_levels, {.unpacked = plenty, .held = middle.size() + clean.size()},
         "findings:"},
        {"the inner level does not fit beside the outer", two_levels,
         {.unpacked = plenty, .held = middle.size() + clean.size() - 1}, "not_checked:budget-spent@x.zip > y.zip"},
        {"a finished sibling gives its copy back", siblings,
         {.unpacked = plenty, .held = middle.size() + clean.size()}, "findings:"},
    });
}

TEST(CheckBudget, KeepsCheckingWhatCostsNoDecodingOnceSpent) {
    // Names and structure are judged before any entry is opened, and a stored archive is a copy,
    // not a decoding: all of that still finds its risks after the budget is gone.
    const std::string zip = ZipBuilder{}
                                .add("big.zip", clean, ZipBuilder::deflate)
                                .add("../escape.txt", "x")
                                .add("stored.zip", evil)
                                .build_string();
    // The traversal risk comes first although big.zip is listed before it, because names are
    // judged ahead of any opening. A stored copy costs held bytes only: stored.zip is still opened
    // with `unpacked` at 0, but refused with `held` at 0.
    run({
        {"nothing left to decode", zip, {.unpacked = 0, .held = plenty},
         "risk:name-traversal@../escape.txt | not_checked:budget-spent@big.zip | risk:name-traversal@stored.zip > ../evil"},
        {"no room for any copy", zip, {.unpacked = plenty, .held = 0},
         "risk:name-traversal@../escape.txt | not_checked:budget-spent@big.zip | not_checked:budget-spent@stored.zip"},
    });
}

TEST(CheckBudget, LeavesTheFileNotCheckedWhenAnUnnamedEntryCouldNotBeOpened) {
    // data.bin is opened only when its head shows an archive, and the head itself costs decoding.
    const std::string zip = ZipBuilder{}.add("data.bin", evil, ZipBuilder::deflate).build_string();
    // EXPECT_TRUE does not end the lambda, so the outcome is tested again before it is
    // dereferenced.
    const auto check = [&](std::uint64_t unpacked) {
        MemorySource src(testing::to_bytes(zip));
        CheckBudget budget({.unpacked = unpacked, .held = plenty});
        const auto outcome = check_source(src, true, false, budget);
        EXPECT_TRUE(outcome);
        return outcome ? verdict(*outcome) : std::nullopt;
    };
    EXPECT_EQ(check(plenty), report::Status::suspicious);
    // With 3 bytes left the 4-byte head cannot be read, so nothing shows whether data.bin is an
    // archive. The file as a whole then counts as not checked, and the finding below has no entry
    // name after the @.
    EXPECT_EQ(check(head - 1), report::Status::unreadable);
    EXPECT_EQ(walk(zip, {.unpacked = head - 1, .held = plenty}), "not_checked:budget-spent@");
}

TEST(CheckBudget, LetsARiskFoundBeforeTheBudgetRanOutDecide) {
    const std::string zip =
        ZipBuilder{}.add("a.zip", evil, ZipBuilder::deflate).add("b.zip", clean, ZipBuilder::deflate).build_string();
    MemorySource src(testing::to_bytes(zip));
    // Pays for a.zip in full and for the head of b.zip, leaving nothing for b.zip's content. The
    // risk in a.zip is known by then and outweighs the unchecked entry in the verdict.
    CheckBudget budget({.unpacked = head + evil.size() + head, .held = plenty});
    const auto outcome = check_source(src, true, false, budget);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(test::outcome_text(*outcome), "risk:name-traversal@a.zip > ../evil | not_checked:budget-spent@b.zip");
    EXPECT_EQ(verdict(*outcome), report::Status::suspicious);
}

}  // namespace
}  // namespace kestrix::zipcheck
