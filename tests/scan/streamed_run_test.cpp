/*
 * Tests that checking files while folders are still being listed gives the same outcome as listing
 * everything first and then checking with one worker. Functions fill a temporary folder with a
 * certain shape, a table of filters turns each shape into requests, and both ways of running are
 * reduced to plain text and counts that can be compared. The one-worker run is the reference, so
 * no expected rows are written down by hand. Further tests look at items whose displays are alike,
 * at cancelling from within a row callback, and at the release order on its own.
 */
#include "scan/check_run.h"
#include "scan/discovery.h"
#include "scan/path_text.h"
#include "scan/release_order.h"

#include "platform/os_path.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrix::scan {
namespace {

namespace fs = std::filesystem;
using report::Mode;
using report::Request;
using report::ResultRow;
using testing::TempDir;
using testing::ZipBuilder;

// Stays false throughout; the test that cancels brings a flag of its own.
const std::atomic<bool> not_cancelled{false};

// Turns the platform's separator into '/', so that expected texts can be written one way on each
// platform.
std::string portable(std::string_view display) {
    std::string out(display);
    std::ranges::replace(out, display_separator, '/');
    return out;
}

// The leading "!" keeps a failure from comparing equal to a file with the same display.
std::vector<std::string> shown(const ItemList& items) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out.push_back((items.view(i).failure ? "!" : "") + portable(items.display(i)));
    return out;
}

// A row as the report shows it.
std::string line_of(const ResultRow& row) {
    // A missing size becomes "-", which keeps it apart from a size of 0.
    return portable(row.file) + " " + std::string(report::info(row.status).csv_code) + " " + row.file_type + " " +
           (row.size_bytes ? std::to_string(*row.size_bytes) : "-");
}

// What both ways of running are reduced to. The vectors keep their order, so comparing two
// outcomes compares the order of items and rows too. A missing total is stored as 0 and cannot be
// told from a real 0.
struct Outcome {
    std::vector<std::string> items;
    std::vector<std::string> rows;
    std::size_t other_types = 0;
    std::size_t total = 0;
};

// The run as one worker does it: the whole list first, then every file in turn.
Outcome one_by_one(const Request& request) {
    Outcome out;
    auto list = collect_files(request, std::nullopt, not_cancelled);
    // The function returns a value, so the ASSERT macros, which return nothing, cannot be used
    // here. The failure is recorded and an empty outcome goes back.
    if (!list) ADD_FAILURE() << message(list.error());
    if (!list) return out;
    const auto result = run_checks(*list, {}, not_cancelled, RunOptions{.jobs = 1});
    out.items = shown(list->items);
    for (const auto& row : result.rows) out.rows.push_back(line_of(row));
    out.other_types = result.other_types;
    out.total = result.total.value_or(0);
    return out;
}

// The run with checks that start while folders are still being listed.
Outcome while_listing(const Request& request, std::size_t jobs, bool rows_wait_for_list) {
    Outcome out;
    auto folder = prepare_folder_request(request, std::nullopt);
    if (!folder) ADD_FAILURE() << message(folder.error());
    if (!folder) return out;
    FileList list;
    // Shared by all calls of the callback and not guarded, so the callback relies on being called
    // by one thread at a time.
    std::size_t done_want = 1;
    const RowCallback on_row = [&](std::size_t done, std::size_t total, const ResultRow& row) {
        // Compares with the old value and then counts on: the calls must bring 1, 2, 3 and so on,
        // with no gap or repeat.
        EXPECT_EQ(done, done_want++);
        // Only in this mode may the callback look at the list; otherwise listing can still be
        // adding to it.
        if (rows_wait_for_list) {
            // The whole list is there before the first row, and may be read.
            EXPECT_EQ(total, list.items.size());
            // done starts at 1 and the list at 0, so the first row belongs to item 0.
            EXPECT_EQ(portable(list.items.display(done - 1)), portable(row.file));
        }
    };
    const auto result = check_while_listing(*folder, list, on_row, not_cancelled, RunOptions{.jobs = jobs},
                                            rows_wait_for_list);
    EXPECT_FALSE(result.cancelled);
    out.items = shown(list.items);
    for (const auto& row : result.rows) out.rows.push_back(line_of(row));
    out.other_types = result.other_types;
    out.total = result.total.value_or(0);
    return out;
}

const std::string zip = testing::to_string(ZipBuilder{}.add("a.txt", "hi").build());
// The entry's name climbs out of the folder it would be unpacked into.
const std::string risky = testing::to_string(ZipBuilder{}.add("../evil.dll", "x").build());

// A named shape; make expects an empty folder and fills it.
struct Tree {
    std::string_view name;
    std::function<void(const TempDir&)> make;
};

// The path grows on each turn and is never reset, so the folders form one chain: d0/, d0/d1/,
// d0/d1/d2/, d0/d1/d2/d0/ and so on, twelve levels down. Even depths get the risky archive.
void deep(const TempDir& dir) {
    std::string folder;
    for (int depth = 0; depth < 12; ++depth) {
        folder += "d" + std::to_string(depth % 3) + "/";
        dir.write(folder + "f" + std::to_string(depth) + ".xktc", depth % 2 ? zip : risky);
        dir.write(folder + "z.xktc", zip);
        dir.write(folder + "note.txt", "n");
    }
}

void wide(const TempDir& dir) {
    for (int i = 0; i < 240; ++i) {
        // 7 and 240 have no common factor, so each folder comes up exactly once but not in the
        // order of its number: w0, w7, w14, and after w238 comes w5.
        const std::string folder = "w" + std::to_string(i * 7 % 240) + "/";
        for (int f = 0; f < 3; ++f) dir.write(folder + "s" + std::to_string(f) + ".xktc", zip);
    }
    dir.write("top.xktc", zip);
}

// Folder sizes and depths from a fixed sequence: one folder of hundreds, many of one or none.
void uneven(const TempDir& dir) {
    unsigned state = 7;
    // Unsigned arithmetic wraps by definition, so the numbers, each from 0 to 32767, and with them
    // the tree, are the same on every run.
    const auto next = [&] { return state = state * 1103515245 + 12345, (state >> 16) & 0x7fff; };
    for (int i = 0; i < 60; ++i) {
        std::string folder;
        const unsigned depth = next() % 5;
        for (unsigned d = 0; d < depth; ++d) folder += "n" + std::to_string(next() % 4) + "/";
        // Turn 30 takes its 300 without drawing a number. Names come from only 1000 values and a
        // repeated name overwrites the earlier file, so fewer than 300 may be left.
        const unsigned files = i == 30 ? 300 : next() % 4;
        for (unsigned f = 0; f < files; ++f) dir.write(folder + "u" + std::to_string(next() % 1000) + ".xktb", zip);
        // Turns without files still leave an empty folder for the walk to pass through.
        if (files == 0) dir.make_dir(folder + "empty" + std::to_string(i));
    }
}

// Names whose order the folders' own places cannot tell: folders alike but for their case or
// their leading zeros, files that sort between a folder and its contents, letters whose
// lower case depends on what follows them, digit runs at the folder's end.
void names_alike(const TempDir& dir) {
    // Where the file system ignores case, Sub and sub are one folder and the second a.xktc
    // replaces the first. The test still holds, as both runs read the same tree.
    for (const char* name : {"Sub/b.xktc", "sub/a.xktc", "sub/c.xktc", "Sub/a.xktc", "sub.xktc", "sub-a.xktc",
                             "sub0.xktc", "SUBA", "a1/x.xktc", "a01/x.xktc", "a1/y.xktc", "a001/w.xktc", "a1.xktc",
                             "a01.xktc", "1/2.xktc", "12.xktc", "1.xktc", "\xCE\x91\xCE\xA3/b.xktc",
                             "\xCE\xB1\xCF\x82/a.xktc", "\xCE\x91\xCE\xA3.xktc", "\xC3\x84/a.xktc",
                             "\xC3\xA4/b.xktc", "x/Y/z.xktc", "x/y/a.xktc", "x/y.xktc", "x.y/a.xktc"})
        dir.write(name, zip);
}

// Hundreds of folders of a file or two, nested a few deep: the walk threads finish folders
// faster than they can hand them in one at a time, and hand in several at once.
void small_folders(const TempDir& dir) {
    // The remainders mix the depths: 1 gives s1/t1/f1.xktc, 10 gives s1/t10/u10/f10.xktc, and 0
    // gives s0/u0/f0.xktc with a note beside it.
    for (int i = 0; i < 500; ++i) {
        std::string folder = "s" + std::to_string(i % 9) + "/";
        if (i % 3 != 0) folder += "t" + std::to_string(i % 23) + "/";
        if (i % 5 == 0) folder += "u" + std::to_string(i) + "/";
        dir.write(folder + "f" + std::to_string(i) + ".xktc", i % 7 ? zip : risky);
        if (i % 4 == 0) dir.write(folder + "n" + std::to_string(i) + ".txt", "n");
    }
}

void projects(const TempDir& dir) {
    dir.write("housing.ktl", zip);
    dir.write("[kt-project] housing/notes.txt", "n");
    dir.write("[kt-project] housing/deep/er/plan.xktc", zip);
    dir.write("[kt-data] housing/scan.xktc", risky);
    dir.write("[kt-data] housing/skip.txt", "n");
    dir.write("[kt-data] other/scan.xktc", zip);  // no project of that name
    // The same pairing one level down, with the letter case of the extension and of one folder tag
    // changed.
    dir.write("sub/bridge.KTL", zip);
    dir.write("sub/[KT-DATA] bridge/a.bin", "b");
    dir.write("sub/[kt-data] bridge/inner/b.bin", "b");
    dir.write("sub/plain/c.xktc", zip);
    dir.write("readme.txt", "r");
    for (int i = 0; i < 50; ++i) dir.write("bulk/b" + std::to_string(i) + ".xktc", zip);
}

// A shape added here is run with every entry of asks.
const Tree trees[] = {
    {"deep", deep},         {"wide", wide},         {"uneven", uneven},
    {"names alike", names_alike}, {"projects", projects}, {"small folders", small_folders},
};

struct Ask {
    std::string_view name;
    std::string include;
    std::string exclude;
    bool recursive;
};

// d1, n2 and sub are names that the shapes above give to folders, so those patterns meet folders
// as well as files.
const Ask asks[] = {
    {"every file, recursive", "*.*", "", true},
    {"every file, flat", "*.*", "", false},
    {"containers only", "*.xktc", "", true},
    {"excludes", "*.*", "*.txt;d1;n2;sub;skip.txt", true},
    {"excludes, flat", "*.*", "*.txt;*data*", false},
};

// Each tree is written once and shared by its requests. Each request has one reference run and
// four runs against it: two worker counts, each with and without waiting for the list.
TEST(CheckWhileListing, GivesTheListAndRowsOfOneWorkerOnEveryShape) {
    for (const Tree& tree : trees) {
        TempDir dir;
        tree.make(dir);
        for (const Ask& ask : asks) {
            SCOPED_TRACE(std::string(tree.name) + ", " + std::string(ask.name));
            const Request request{.mode = Mode::folder,
                                  .path = platform::string_from_path(dir.path()),
                                  .include = ask.include,
                                  .exclude = ask.exclude,
                                  .recursive = ask.recursive};
            const Outcome want = one_by_one(request);
            for (const bool wait : {false, true}) {
                for (const std::size_t jobs : {2, 5}) {
                    SCOPED_TRACE(std::to_string(jobs) + " workers" + (wait ? ", rows after the list" : ""));
                    const Outcome got = while_listing(request, jobs, wait);
                    EXPECT_EQ(got.items, want.items);
                    EXPECT_EQ(got.rows, want.rows);
                    EXPECT_EQ(got.other_types, want.other_types);
                    EXPECT_EQ(got.total, want.total);
                }
            }
        }
    }
}

#ifndef _WIN32
// Names that are no valid text show alike: such items keep the order of a walk on one thread.
TEST(CheckWhileListing, KeepsTheWalksOrderForDisplaysAlike) {
    TempDir dir;
    // The three ranges of bytes give 40 folders, a folder inside each, and 40 files at the top.
    // None of these bytes is valid UTF-8 on its own.
    for (int i = 0; i < 40; ++i) {
        const std::string folder(1, static_cast<char>(0x80 + i));
        dir.write(folder + "/a.xktc", zip);
        dir.write(folder + "/" + std::string(1, static_cast<char>(0xC0 + i % 8)) + "/a.xktc", zip);
        dir.write(std::string(1, static_cast<char>(0xA0 + i)) + ".xktc", zip);
    }
    const Request request{
        .mode = Mode::folder, .path = platform::string_from_path(dir.path()), .include = "*.*", .recursive = true};
    auto list = collect_files(request, std::nullopt, not_cancelled);
    ASSERT_TRUE(list);
    auto folder = prepare_folder_request(request, std::nullopt);
    ASSERT_TRUE(folder);
    FileList got;
    (void)check_while_listing(*folder, got, {}, not_cancelled, RunOptions{.jobs = 4}, false);
    // Stops here on a difference, since the loop below indexes both lists by the size of one.
    ASSERT_EQ(got.items.size(), list->items.size());
    // Paths are compared because the displays are alike and would hide two swapped items.
    for (std::size_t i = 0; i < got.items.size(); ++i) EXPECT_EQ(got.items.view(i).path(), list->items.view(i).path());
}
#endif

TEST(CheckWhileListing, ACancelledRunStopsWithTheRowsBeforeIt) {
    TempDir dir;
    // With 721 files, plenty are left to check when the tenth row arrives.
    wide(dir);
    const Request request{
        .mode = Mode::folder, .path = platform::string_from_path(dir.path()), .include = "*.*", .recursive = true};
    auto folder = prepare_folder_request(request, std::nullopt);
    ASSERT_TRUE(folder);
    std::atomic<bool> cancel{false};
    FileList list;
    std::size_t rows = 0;
    const auto result = check_while_listing(
        *folder, list,
        [&](std::size_t done, std::size_t, const ResultRow&) {
            EXPECT_EQ(done, ++rows);
            // Set from inside the callback: the row being reported still counts, and no further
            // one may follow, although several workers are running.
            if (done == 10) cancel.store(true);
        },
        cancel, RunOptions{.jobs = 4}, false);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(rows, 10u);
    EXPECT_EQ(result.rows.size(), 10u);
}

// An item is let go once nothing still to be read can come before it, and not before.
TEST(ReleaseOrder, HoldsBackWhatAFolderStillToComeCouldPrecede) {
    // Failures can be made from a display text alone, with no file on disk, which is why each
    // expected text below starts with "!".
    const auto part = [](std::initializer_list<std::string_view> displays) {
        FoundItems items;
        for (const auto display : displays) items.add_failure(display);
        return items;
    };
    const auto in_platform = [](std::string text) {
        std::ranges::replace(text, '/', display_separator);
        return text;
    };
    ReleaseOrder order;
    ItemList out;
    const std::string sub = ReleaseOrder::folder_key("sub");
    // From here on, items that could sort after something in sub have to wait; a.xktc is the only
    // one below that cannot.
    order.expect(sub);
    order.add(ReleaseOrder::Sorted(part({"t.xktc", "sub.xktc", "a.xktc", "Sub"}), {}), nullptr);
    // Whether anything can go is told without moving it, and then it goes.
    EXPECT_TRUE(order.can_release());
    order.release(out);
    EXPECT_EQ(shown(out), (std::vector<std::string>{"!a.xktc"}));
    EXPECT_FALSE(order.can_release());
    // Releasing when nothing can go must leave the output as it was.
    order.release(out);
    EXPECT_EQ(out.size(), 1u);
    // Handing in the part under the expected key ends the wait. The views in the list point into a
    // temporary string that lives until the end of this statement.
    order.add(ReleaseOrder::Sorted(part({in_platform("sub/b.xktc"), "sub"}), {0}), &sub);
    EXPECT_TRUE(order.can_release());
    order.release(out);
    EXPECT_FALSE(order.can_release());
    // The second release adds to the first. sub.xktc lands between the item sub and the contents
    // of that folder, which is why it could not go earlier.
    EXPECT_EQ(shown(out), (std::vector<std::string>{"!a.xktc", "!Sub", "!sub", "!sub.xktc", "!sub/b.xktc", "!t.xktc"}));
    EXPECT_FALSE(order.holds_items());
}

}  // namespace
}  // namespace kestrix::scan
