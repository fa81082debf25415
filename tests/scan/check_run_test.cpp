/*
 * Checks run_checks, which turns a FileList into a result with one row per item reached, in list
 * order. Most tests build the list by hand, so listing failures, missing files and folders can be
 * mixed freely; one test takes its list from collect_files and then alters the file before the
 * run. The run reports progress through a row callback and watches an atomic cancel flag that the
 * caller owns, and tests of either use a Recorder to see the calls. The rows expected here are for
 * content that is no valid scan or cannot be read, so size and type tell the cases apart more than
 * status does.
 */
#include "scan/check_run.h"

#include "platform/os_path.h"
#include "scan/discovery.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::scan {
namespace {

namespace fs = std::filesystem;
using report::ResultRow;
using report::Status;
using testing::TempDir;

// One callback call, kept for later checks. The file text is copied because the row is passed by
// reference.
struct Call {
    std::size_t done;
    std::size_t total;
    std::string file;
};

struct Recorder {
    std::vector<Call> calls;
    RowCallback callback() {
        // The callback holds a pointer to this Recorder, so the Recorder must stay in place and
        // outlive the run. The vector has no lock, so callback calls must not overlap.
        return [this](std::size_t done, std::size_t total, const ResultRow& row) {
            calls.push_back({done, total, row.file});
        };
    }
};

FileItem file_item(const fs::path& path, std::string display) { return FileItem{path, std::move(display)}; }

TEST(RunChecks, EmptyListGivesNoRowsAndNoCallback) {
    Recorder rec;
    const std::atomic<bool> cancel{false};
    // The 3 stands for files that discovery counted but did not list. It must come through
    // unchanged even when there is nothing to check, and it is not part of total.
    const auto result = run_checks(FileList{.items = {}, .other_types = 3}, rec.callback(), cancel);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.total, 0u);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.other_types, 3u);
    EXPECT_TRUE(rec.calls.empty());
}

// These rows never reach the engine, so their outcome is the run's own.
TEST(RunChecks, ItemsThatCannotBeCheckedAreUnreadableWithoutSize) {
    TempDir dir;
    // A folder with a supported extension: its row still gets the type XKTC, because the type
    // comes from the name and not from what is on disk.
    dir.make_dir("folder.xktc");
    FileList list{.items = {ListingFailure{"."}, ListingFailure{"sub/locked"},
                            file_item(dir.path() / "gone.xktc", "gone.xktc"),
                            file_item(dir.path() / "folder.xktc", "folder.xktc")},
                  .other_types = 0};
    // A listing failure has neither type nor size. A file item keeps the type of its name even
    // when nothing can be opened, and a folder's own size is not reported.
    std::vector<ResultRow> want = {
        {Status::unreadable, ".", "", std::nullopt},
        {Status::unreadable, "sub/locked", "", std::nullopt},
        {Status::unreadable, "gone.xktc", "XKTC", std::nullopt},
        {Status::unreadable, "folder.xktc", "XKTC", std::nullopt},
    };
#ifndef _WIN32
    // Opening a pipe would wait for a writer; it must never reach the engine.
    const auto pipe = dir.path() / "pipe.xktc";
    // An assertion, because without the pipe the path would simply be missing, and a missing file
    // gives the same row: the test would pass without trying a pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    list.items.emplace_back(file_item(pipe, "pipe.xktc"));
    want.push_back({Status::unreadable, "pipe.xktc", "XKTC", std::nullopt});
#endif
    const std::atomic<bool> cancel{false};
    // A null callback is allowed and means that no progress is reported.
    const auto result = run_checks(list, nullptr, cancel);
    EXPECT_EQ(result.rows, want);
    EXPECT_FALSE(result.cancelled);
}

TEST(RunChecks, ReportsEveryRowInOrderWithItsSizeAndType) {
    TempDir dir;
    // The items are deliberately not sorted: "b.xktc" stands before "sub/a.ktl", and a failure
    // sits between two files. The rows must keep this order, since the run does no sorting of its
    // own.
    const FileList list{.items = {file_item(dir.write("b.xktc", ""), "b.xktc"),
                                  file_item(dir.write("sub/a.ktl", "12345"), "sub/a.ktl"),
                                  ListingFailure{"sub/locked"},
                                  file_item(dir.write("archive.tar.xktt", std::string(70000, 'x')), "archive.tar.xktt")},
                        .other_types = 2};
    Recorder rec;
    const std::atomic<bool> cancel{false};
    const auto result = run_checks(list, rec.callback(), cancel);
    // Stops here on a wrong count, since the loop below indexes the rows without checking.
    ASSERT_EQ(result.rows.size(), 4u);
    EXPECT_EQ(result.total, 4u);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.other_types, 2u);

    const std::vector<std::string> files = {"b.xktc", "sub/a.ktl", "sub/locked", "archive.tar.xktt"};
    // Only the last extension decides: "archive.tar.xktt" gives XKTT. The listing failure has an
    // empty type.
    const std::vector<std::string> types = {"XKTC", "KTL", "", "XKTT"};
    // An empty file has the size 0, which differs from no size at all: "b.xktc" gives 0, the
    // listing failure gives nullopt.
    const std::vector<std::optional<std::uint64_t>> sizes = {0, 5, std::nullopt, 70000};
    ASSERT_EQ(rec.calls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(result.rows[i].file, files[i]);
        EXPECT_EQ(result.rows[i].file_type, types[i]);
        EXPECT_EQ(result.rows[i].size_bytes, sizes[i]);
        // The count includes the row being reported, so it runs from 1 to 4 and equals total on
        // the last call.
        EXPECT_EQ(rec.calls[i].done, i + 1);
        EXPECT_EQ(rec.calls[i].total, 4u);
        EXPECT_EQ(rec.calls[i].file, files[i]);
    }
}

TEST(RunChecks, FollowsLinksForTheSize) {
    TempDir dir;
    const auto target = dir.write("target.bin", "abc");
    std::error_code ec;
    // The overload with an error code lets a system that refuses links skip the test instead of
    // failing it with an exception.
    fs::create_symlink(target, dir.path() / "link.xktc", ec);
    if (ec) GTEST_SKIP() << "links cannot be made here: " << ec.message();
    const std::atomic<bool> cancel{false};
    const auto result = run_checks(FileList{.items = {file_item(dir.path() / "link.xktc", "link.xktc")}, .other_types = 0},
                                   nullptr, cancel);
    ASSERT_EQ(result.rows.size(), 1u);
    // The 3 bytes are those of "abc" in the target. A look-up of the link itself would give
    // another size, on POSIX the length of the target's path.
    EXPECT_EQ(result.rows[0].size_bytes, 3u);
}

TEST(RunChecks, FileThatCannotBeOpenedKeepsItsSize) {
    TempDir dir;
    const auto locked = dir.write("locked.xktc", "abcd");
    // Taking the permissions off a file blocks opening it but not looking up its size, which needs
    // access only to the folders above it. So the row is unreadable yet has a size.
    fs::permissions(locked, fs::perms::none);
    // Tries the open itself rather than asking who the user is: wherever the file still opens, the
    // case cannot be set up.
    if (std::ifstream(locked)) GTEST_SKIP() << "running with privileges that ignore permissions";
    const std::atomic<bool> cancel{false};
    const auto result = run_checks(FileList{.items = {file_item(locked, "locked.xktc")}, .other_types = 0}, nullptr, cancel);
    const std::vector<ResultRow> want = {{Status::unreadable, "locked.xktc", "XKTC", 4}};
    EXPECT_EQ(result.rows, want);
}

// The run opens a file where discovery listed it, relative to its folder; whatever became of
// the file since, its row is what a look-up of its path (links followed) would say, on one
// thread as on several.
TEST(RunChecks, AFileChangedSinceDiscoveryGivesTheRowOfWhatItIsNow) {
    // One way a listed file can change before the run, with the row it must then give.
    struct Case {
        std::string_view name;
        std::function<bool(const TempDir& dir, const fs::path& file)> change;  // false: cannot be made here
        Status status;
        std::optional<std::uint64_t> size;
    };
    // The old file goes first, because a link cannot be created under a name that exists.
    const auto link_to = [](const fs::path& target, const fs::path& link) {
        fs::remove(link);
        std::error_code ec;
        fs::create_symlink(target, link, ec);
        return !ec;
    };
    // All statuses are alike, so the size shows which object was looked at: 6 for "no zip", 13 for
    // "no zip at all", 3 for the link's target "abc", and none for what is missing or no regular
    // file.
    const std::vector<Case> cases = {
        {"unchanged", [](const TempDir&, const fs::path&) { return true; }, Status::unreadable, 6},
        {"vanished", [](const TempDir&, const fs::path& f) { return fs::remove(f); }, Status::unreadable, std::nullopt},
        {"grown", [](const TempDir& d, const fs::path&) { return !d.write("a/b/scan.xktc", "no zip at all").empty(); },
         Status::unreadable, 13},
        {"a folder now",
         [](const TempDir&, const fs::path& f) { return fs::remove(f) && fs::create_directory(f); },
         Status::unreadable, std::nullopt},
        {"a link to a file now",
         [&](const TempDir& d, const fs::path& f) { return link_to(d.write("elsewhere.bin", "abc"), f); },
         Status::unreadable, 3},
        {"a link to a folder now",
         [&](const TempDir& d, const fs::path& f) { return link_to(d.make_dir("elsewhere"), f); },
         Status::unreadable, std::nullopt},
#ifndef _WIN32
        {"a pipe now",
         [](const TempDir&, const fs::path& f) { return fs::remove(f) && ::mkfifo(f.c_str(), 0600) == 0; },
         Status::unreadable, std::nullopt},
#endif
    };
    for (const std::size_t jobs : {1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            // Each case gets a fresh folder, because the change made by one would spoil the
            // listing of the next.
            TempDir dir;
            const fs::path file = dir.write("a/b/scan.xktc", "no zip");
            // Sorts before "scan.xktc", so the untouched file is row 0 and the changed one is row
            // 1.
            dir.write("a/b/other.xktc", "no zip");
            const report::Request request{.mode = report::Mode::folder,
                                          .path = platform::string_from_path(dir.path()),
                                          .include = "*.*",
                                          .exclude = {},
                                          .recursive = true};
            const std::atomic<bool> cancel{false};
            // The listing must come before the change: the run then works from what is out of
            // date. Files the change adds, such as "elsewhere.bin", are therefore not in the list.
            const auto list = collect_files(request, std::nullopt, cancel);
            ASSERT_TRUE(list);
            ASSERT_EQ(list->items.size(), 2u);
            if (!c.change(dir, file)) GTEST_SKIP() << "cannot be made here";
            const auto result = run_checks(*list, nullptr, cancel, RunOptions{.jobs = jobs});
            ASSERT_EQ(result.rows.size(), 2u);
            EXPECT_EQ(result.rows[1].status, c.status);
            EXPECT_EQ(result.rows[1].size_bytes, c.size);
            EXPECT_EQ(result.rows[0].size_bytes, 6u) << "the file beside it is unchanged";
        }
    }
}

TEST(RunChecks, CancelBeforeTheRunGivesNoRows) {
    const std::atomic<bool> cancel{true};
    Recorder rec;
    const auto result =
        run_checks(FileList{.items = {ListingFailure{"."}, ListingFailure{"x"}}, .other_types = 1}, rec.callback(), cancel);
    EXPECT_TRUE(result.rows.empty());
    // The total is the length of the list, not the number of rows made, so a cancelled run still
    // shows how much there was to do.
    EXPECT_EQ(result.total, 2u);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(rec.calls.empty());
}

TEST(RunChecks, CancelBetweenFilesKeepsTheRowsBeforeIt) {
    FileList list;
    // Listing failures need nothing on disk, which leaves only the cancelling to be tested.
    for (const auto* name : {"1", "2", "3", "4", "5"}) list.items.emplace_back(ListingFailure{name});
    std::atomic<bool> cancel{false};
    Recorder rec;
    const auto result = run_checks(list,
                                   [&](std::size_t done, std::size_t total, const ResultRow& row) {
                                       rec.calls.push_back({done, total, row.file});
                                       // The flag is set from within the report of row 2. That row
                                       // is kept, and the run must see the flag before it reports
                                       // row 3: 2 rows of 5.
                                       if (done == 2) cancel = true;
                                   },
                                   cancel);
    EXPECT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.total, 5u);
    EXPECT_TRUE(result.cancelled);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].done, 1u);
    EXPECT_EQ(rec.calls[1].done, 2u);
}

}  // namespace
}  // namespace kestrix::scan
