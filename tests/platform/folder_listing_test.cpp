/*
 * Checks what a folder listing hands out: names with their types, links left unfollowed, the end
 * told apart from a failure, and moves in mid-listing. The tests fill a temporary folder, drain
 * the listing into a map and compare that with the expected map, so the order in which the system
 * lists the entries does not matter.
 */
#include "platform/folder_listing.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace kestrix::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using Listed = std::map<fs::path::string_type, EntryType>;

// Everything the listing hands out, with whether it stopped at an error.
std::pair<Listed, bool> list_all(FolderListing& listing) {
    Listed out;
    // The loop ends when next() gives nothing, at the end as well as at an error; only failed(),
    // asked afterwards, tells the two apart.
    while (const auto entry = listing.next()) {
        // emplace gives false for a name that is already in the map, which would otherwise hide an
        // entry listed twice.
        EXPECT_TRUE(out.emplace(fs::path::string_type(entry->name), entry->type).second) << "named twice";
    }
    return {out, listing.failed()};
}

// Links need privileges on some systems; the cases with links are left out where none can be made.
bool make_link(const fs::path& target, const fs::path& link, bool to_folder) {
    // With an error code the calls report a refusal instead of throwing, so the caller can do
    // without links. Windows has separate links for folders and files, hence the two calls.
    std::error_code ec;
    if (to_folder)
        fs::create_directory_symlink(target, link, ec);
    else
        fs::create_symlink(target, link, ec);
    return !ec;
}

TEST(FolderListing, GivesEveryEntryWithItsOwnTypeAndNeverFollowsLinks) {
    TempDir dir;
    dir.write("plain.xktc", "x");
    dir.write(".hidden", "x");
    dir.make_dir("sub");
    dir.write("sub/inside.txt", "x");
    // The keys are in the system's own character type, as the listing gives them, so no conversion
    // takes part in the comparison.
    Listed want = {
        {fs::path("plain.xktc").native(), EntryType::file},
        {fs::path(".hidden").native(), EntryType::file},
        {fs::path("sub").native(), EntryType::folder},
    };
    const bool links = make_link(dir.path() / "sub", dir.path() / "to sub", true) &&
                       make_link(dir.path() / "plain.xktc", dir.path() / "to plain", false) &&
                       make_link(dir.path() / "missing", dir.path() / "dangling", false);
    if (links) {
        want.emplace(fs::path("to sub").native(), EntryType::link);
        want.emplace(fs::path("to plain").native(), EntryType::link);
        // The target of this link does not exist, so a listing that looked at targets could not
        // give it a type.
        want.emplace(fs::path("dangling").native(), EntryType::link);
    }
#ifndef _WIN32
    // A pipe is none of the others; the walk treats it as a file and the reader opens it without waiting.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    want.emplace("pipe", EntryType::file);
#endif

    auto listing = FolderListing::open(dir.path());
    ASSERT_TRUE(listing);
    const auto [got, failed] = list_all(*listing);
    EXPECT_EQ(got, want);  // no "." or "..", nothing from below "sub"
    EXPECT_FALSE(failed);
    // The end stays the end.
    EXPECT_FALSE(listing->next());
    EXPECT_FALSE(listing->failed());
}

// A folder without entries must look different from one that could not be read: next() gives
// nothing in the first call, and failed() stays false.
TEST(FolderListing, AnEmptyFolderListsNothingAndIsNoFailure) {
    TempDir dir;
    auto listing = FolderListing::open(dir.make_dir("empty"));
    ASSERT_TRUE(listing);
    EXPECT_FALSE(listing->next());
    EXPECT_FALSE(listing->failed());
}

TEST(FolderListing, OpeningFailsForWhatIsNoFolder) {
    TempDir dir;
    // The same file serves as the folder to open and as the parent of a path below it.
    const fs::path file = dir.write("file.txt", "x");
    const struct {
        std::string_view name;
        fs::path path;
    } cases[] = {
        {"missing", dir.path() / "missing"},
        {"a file", file},
        {"below a file", file / "sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listing = FolderListing::open(c.path);
        ASSERT_FALSE(listing);
        // A refusal must also carry an error that tests true, not an empty one.
        EXPECT_TRUE(listing.error());
    }
}

TEST(FolderListing, ListsALinkedFolderThatItIsOpenedOn) {
    // Only entries are never followed: a folder given by a link is the folder it leads to.
    TempDir dir;
    dir.write("real/a.xktc", "x");
    if (!make_link(dir.path() / "real", dir.path() / "link", true)) GTEST_SKIP() << "links cannot be made here";
    auto listing = FolderListing::open(dir.path() / "link");
    ASSERT_TRUE(listing);
    // The key is the bare name "a.xktc", without the link or the folder it leads to.
    EXPECT_EQ(list_all(*listing).first, (Listed{{fs::path("a.xktc").native(), EntryType::file}}));
}

TEST(FolderListing, KeepsListingWhereItWasAfterAMove) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) dir.write(name, "x");
    auto opened = FolderListing::open(dir.path());
    ASSERT_TRUE(opened);
    const auto first = opened->next();
    ASSERT_TRUE(first);
    // The name is copied into a string of its own, so it stays valid through the move and the
    // later calls of next(), whatever the entry refers to.
    const fs::path::string_type first_name(first->name);
    FolderListing moved = std::move(*opened);
    auto [rest, failed] = list_all(moved);
    EXPECT_FALSE(failed);
    // Of three files one was taken before the move. Two left, without the first name among them,
    // means that the listing neither started over nor skipped an entry; which file came first is
    // left open.
    EXPECT_EQ(rest.size(), 2u);
    EXPECT_FALSE(rest.contains(first_name));
}

#ifndef _WIN32
TEST(FolderListing, HandsOverNamesAsTheirBytes) {
    TempDir dir;
    // The bytes ff and fe occur nowhere in valid UTF-8, so any conversion on the way would change
    // or refuse this name.
    const std::string invalid = "bad\xff\xfe.xktc";
    dir.write(invalid, "x");
    auto listing = FolderListing::open(dir.path());
    ASSERT_TRUE(listing);
    EXPECT_EQ(list_all(*listing).first, (Listed{{invalid, EntryType::file}}));
}
#endif

}  // namespace
}  // namespace kestrix::platform
