// What the window tells the page and the desktop about checks that come from outside or end
// unseen: the paths of an open or a drop, and the notification of a long check.
#include "gui/notice.h"
#include "gui/open_paths.h"
#include "report/json.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using report::Json;
using report::Status;

TEST(OpenEvent, NamesEachPathInOrderAndWhetherItIsAFolder) {
    testing::TempDir dir;
    dir.make_dir("batch");
    dir.write("a.xktc", "x");
    // One path of each kind: a file, a folder, and one that does not exist. The order is kept,
    // which the indices below rely on.
    const std::vector<fs::path> paths = {dir.path() / "a.xktc", dir.path() / "batch", dir.path() / "gone.xktc"};
    const Json event = open_event(paths);
    ASSERT_EQ(event["items"].size(), 3u);
    EXPECT_EQ(event["items"][0], (Json{{"path", (dir.path() / "a.xktc").string()}, {"folder", false}}));
    EXPECT_EQ(event["items"][1], (Json{{"path", (dir.path() / "batch").string()}, {"folder", true}}));
    EXPECT_EQ(event["items"][2]["folder"], false) << "a missing path goes as a file, and its check says why";
    EXPECT_TRUE(event["refused"].is_null());
    // A refusal has the same two fields as an open event, with an empty list instead of paths, so
    // a reader can treat both alike.
    EXPECT_EQ(refused_event(not_local_text), (Json{{"items", Json::array()}, {"refused", not_local_text}}));
}

// Builds a result whose rows, counts and total agree, one row per status. other_types is not part
// of total: four statuses with other_types 3 still make "4 files".
scan::ScanResult scan_result(std::vector<Status> statuses, bool cancelled = false, std::size_t other_types = 0) {
    scan::ScanResult result{.rows = {}, .total = statuses.size(), .cancelled = cancelled, .other_types = other_types};
    for (Status status : statuses) {
        result.rows.push_back(report::ResultRow{.status = status, .file = "f.xktc", .file_type = "XKTC", .size_bytes = 1});
        result.counts.add(status);
    }
    return result;
}

TEST(CheckNotice, ComesOnlyForALongCheckThatWasNotCancelled) {
    struct Case {
        std::string_view name;
        scan::ScanResult result;
        std::chrono::nanoseconds ran;
        bool want;
    };
    // The limit is 10 seconds and belongs to the long side: 10 s gives a notice, 9999 ms gives
    // none. A cancelled check gives none even after 60 s.
    const Case cases[] = {
        {"long", scan_result({Status::ok}), 10s, true},
        {"short", scan_result({Status::ok}), 9999ms, false},
        {"cancelled", scan_result({Status::ok}, true), 60s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_notice(c.result, c.ran).has_value(), c.want);
    }
}

TEST(CheckNotice, SaysTheSummaryCountsAndTheWorstStatus) {
    struct Case {
        scan::ScanResult result;
        std::string_view body;
        std::optional<Status> worst;
    };
    // A potential risk outranks a check that was not possible, and that outranks one that was not
    // required, whatever their number or order. The body names passed files and risks even at 0
    // but leaves out the other two counts at 0. Without rows there is no worst status, and the
    // text says that nothing was found. Files of other types appear in brackets, as singular or
    // plural.
    const Case cases[] = {
        {scan_result({Status::ok, Status::unreadable, Status::suspicious, Status::ok}, false, 3),
         "4 files: 2 security check passed, 1 potential risk detected, 1 check not possible (3 files of other types)",
         Status::suspicious},
        {scan_result({Status::not_supported, Status::unreadable}),
         "2 files: 0 security check passed, 0 potential risk detected, 1 check not required, 1 check not possible",
         Status::unreadable},
        {scan_result({Status::ok}), "1 files: 1 security check passed, 0 potential risk detected", Status::ok},
        {scan_result({}, false, 1), "no NORLITH files found in the folder (1 file of another type)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // 12 s is above the limit, so each case must yield a notice; the ASSERT guards the
        // accesses through it that follow.
        const auto notice = check_notice(c.result, 12s);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, "Check finished");
        EXPECT_EQ(notice->body, c.body);
        EXPECT_EQ(notice->worst, c.worst);
    }
}

}  // namespace
}  // namespace kestrix::gui
