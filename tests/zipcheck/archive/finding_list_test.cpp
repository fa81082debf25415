#include "zipcheck/archive/finding_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace kestrix::zipcheck {
namespace {

std::set<FindingKind> kinds_of(const std::vector<Finding>& list) {
    std::set<FindingKind> kinds;
    for (const Finding& f : list) kinds.insert(f.kind);
    return kinds;
}

TEST(FindingList, KeepsEveryFindingUpToTheLimitInOrder) {
    std::vector<Finding> list;
    for (std::size_t i = 0; i < 2 * findings_kept - 1; ++i)
        add_finding(list, Finding{std::to_string(i), FindingKind::info});
    ASSERT_EQ(list.size(), 2 * findings_kept - 1);
    for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].location, std::to_string(i));
}

// A kind that turns up only once, anywhere in a long run of others, is still there at the end:
// it alone may make the file suspicious or unreadable.
TEST(FindingList, PastTheLimitEveryKindEverAddedStays) {
    struct Case {
        const char* name;
        std::size_t rare_at;  // where the one risk and the one unchecked entry come in the run of infos
    } const cases[] = {
        {"rare kinds first", 0},
        {"rare kinds just past the kept part", findings_kept},
        {"rare kinds just before a cut", 2 * findings_kept - 3},
        {"rare kinds long after the first cut", 5 * findings_kept + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Finding> list;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < 8 * findings_kept; ++i) {
            if (i == c.rare_at) add_finding(list, Finding{"risk", FindingKind::risk});
            if (i == c.rare_at + 1) add_finding(list, Finding{"unchecked", FindingKind::not_checked});
            add_finding(list, Finding{std::to_string(i), FindingKind::info});
            largest = std::max(largest, list.size());
        }
        EXPECT_LT(largest, 2 * findings_kept);
        EXPECT_EQ(kinds_of(list), (std::set{FindingKind::risk, FindingKind::info, FindingKind::not_checked}));
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
