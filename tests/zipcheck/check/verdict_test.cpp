/*
 * Checks by table how an outcome is reduced to one status and which entry names count as
 * containers. Each row runs under a trace with its name and the checks do not abort, so a failing
 * row is named and the rest still run.
 */
#include "zipcheck/check.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using report::Status;

Finding finding(FindingKind kind) { return Finding{"x", kind}; }

TEST(Verdict, ReducesTheOutcomeToAStatus) {
    struct Case {
        std::string_view name;
        CheckOutcome outcome;
        std::optional<Status> want;
    };
    // The risk goes in last, behind ten unchecked findings, so a reduction that settled on the
    // first finding or on the most frequent kind would give `unreadable` and fail.
    std::vector<Finding> risk_and_ten_unchecked(10, finding(FindingKind::not_checked));
    risk_and_ten_unchecked.push_back(finding(FindingKind::risk));
    const std::vector<Case> cases = {
        {"no findings", Findings{}, Status::ok},
        {"only info", Findings{{finding(FindingKind::info), finding(FindingKind::info)}}, Status::ok},
        {"info and not checked", Findings{{finding(FindingKind::info), finding(FindingKind::not_checked)}},
         Status::unreadable},
        {"one risk, ten not checked", Findings{risk_and_ten_unchecked}, Status::suspicious},
        {"unreadable", Unreadable{UnreadableCode::read_error, "why"}, Status::unreadable},
        {"not supported", NotSupported{}, Status::not_supported},
        {"cancelled", Cancelled{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.outcome), c.want);
    }
}

TEST(ContainerName, KnowsTheContainerExtensions) {
    struct Case {
        std::string_view name;
        bool want;
    };
    // Case does not matter, and a trailing `/` or `/.` is passed over, while `a/..` is no match.
    // Something must stand before the dot, so `.zip` fails, and only the last extension counts, so
    // `inner.zip.bak` fails too.
    for (const auto& c : std::vector<Case>{
             {"Scan.XKTC", true}, {"dir/inner.zip", true}, {"dir/inner.zip/", true}, {"a.ktsettings", true},
             {"x.gsd", true}, {"x.rer", true}, {"x.mktl", true}, {"dir/./a.xktt/.", true},
             {"\xc3\x84RCHIV.ZIP", true}, {".zip", false}, {"zip", false}, {"inner.zip.bak", false},
             {"a/..", false}, {"a.", false}, {"", false}, {"a.ktl", false}, {"a.preset", false}, {"a.ktp", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_container_name(c.name), c.want);
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
