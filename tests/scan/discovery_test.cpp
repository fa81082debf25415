/*
 * Checks how a request becomes a sorted FileList. A request goes through pattern compiling, then
 * the check of its path, then a walk that lists supported files, counts other types and marks
 * folders it cannot read; a project file also brings in the folders that carry its name. The
 * helpers build requests, run collect_files and turn the list into plain texts with "/"
 * separators, so that one expected list serves on each platform. Real folders are made for each
 * walk, and tests that need links or permissions skip where the system does not offer them. The
 * last test checks the decision on a single file without touching the disk.
 */
#include "scan/discovery.h"

#include "platform/os_path.h"
#include "scan/natural_order.h"
#include "scan/path_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kestrix::scan {
namespace {

namespace fs = std::filesystem;
using report::Mode;
using report::Request;
using testing::TempDir;

// Shared by the tests that let the walk run to its end; being const, it cannot be set by one of
// them.
const std::atomic<bool> not_cancelled{false};

// A path as the user would type it.
std::string typed(const fs::path& path) { return platform::string_from_path(path); }

// Displays are written here with "/", whatever the platform shows.
std::string portable(std::string display) {
    // Changes nothing where the separator is already "/".
    std::ranges::replace(display, display_separator, '/');
    return display;
}

// The list as texts: listing failures marked with "!", files by their display.
std::vector<std::string> shown(const FileList& list) {
    // Keeps the order of the list, so comparing the texts checks sorting as well as content.
    std::vector<std::string> out;
    for (const auto& item : list.items)
        out.push_back((std::holds_alternative<ListingFailure>(item) ? "!" : "") + portable(display_of(item)));
    return out;
}

// Links need privileges on some systems; tests of them skip where they cannot be made.
bool make_link(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    // Some systems tell links to folders from links to files, so the kind is taken from the
    // target. A target that does not exist counts as a file, which is how a dangling link is made.
    if (fs::is_directory(target))
        fs::create_directory_symlink(target, link, ec);
    else
        fs::create_symlink(target, link, ec);
    return !ec;
}

// The defaults ask for everything below the folder: "*.*" also takes names without a dot, and an
// empty exclude list removes nothing.
Request folder_request(const fs::path& path, std::string include = "*.*", std::string exclude = "",
                       bool recursive = true) {
    return Request{.mode = Mode::folder,
                   .path = typed(path),
                   .include = std::move(include),
                   .exclude = std::move(exclude),
                   .recursive = recursive};
}

Request file_request(const fs::path& path) {
    // Patterns stay empty and recursive stays off: in file mode the path alone says what is
    // wanted.
    return Request{.mode = Mode::file, .path = typed(path), .include = {}, .exclude = {}, .recursive = false};
}

// For requests that must succeed. An error is recorded as a test failure with its message and an
// empty list is returned, so the caller's remaining checks still run.
FileList collect(const Request& request, const std::optional<fs::path>& report = std::nullopt) {
    auto list = collect_files(request, report, not_cancelled);
    // The message is built only when there is an error, since error() may not be called on a
    // result that holds a value.
    EXPECT_TRUE(list) << (list ? "" : message(list.error()));
    return list ? std::move(*list) : FileList{};
}

// Permissions mean nothing to a privileged user; tests of unreadable folders skip then.
bool permissions_apply(const fs::path& locked) {
    // Opens the folder as the walk would. An error means that the permissions took effect, so true
    // stands for "cannot be read".
    std::error_code ec;
    fs::directory_iterator probe(locked, ec);
    return static_cast<bool>(ec);
}

TEST(ScanError, MessagesShowThePathAsTyped) {
    // Paths appear as given, with backslashes and a trailing "/" kept. An invalid pattern brings
    // its own quoted text, to which only the prefix is added. The byte FF is not valid UTF-8 and
    // is shown as U+FFFD, the bytes EF BF BD.
    const std::pair<ScanError, std::string_view> cases[] = {
        {NotFound{"D:\\Data\\x"}, "Path not found or not readable: D:\\Data\\x"},
        {NotAFolder{"a.xktc"}, "Not a folder: a.xktc"},
        {NotAFile{"sub/"}, "Not a file: sub/"},
        {InvalidPattern{"\"[\": unclosed character class; missing ']'"},
         "Invalid pattern \"[\": unclosed character class; missing ']'"},
        {NotFound{"bad\xFFname"}, "Path not found or not readable: bad\xEF\xBF\xBDname"},
    };
    for (const auto& [error, want] : cases) EXPECT_EQ(message(error), want);
}

TEST(ResolveSingleFile, GivesTheFileByItsNameOrSaysWhyNot) {
    TempDir dir;
    const auto file = dir.write("sub/scan.xktc", "x");

    auto item = resolve_single_file(typed(file));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path, file);
    // The display is the bare name, without "sub/", because a single file has no request folder to
    // be relative to.
    EXPECT_EQ(item->display, "scan.xktc");

    // A link named directly by the user is accepted and keeps its own name, unlike links met
    // during a walk, which are left out.
    if (make_link(file, dir.path() / "link.xktc")) {
        auto linked = resolve_single_file(typed(dir.path() / "link.xktc"));
        ASSERT_TRUE(linked);
        EXPECT_EQ(linked->display, "link.xktc");
    }

    const auto missing = typed(dir.path() / "none.xktc");
    EXPECT_EQ(message(resolve_single_file(missing).error()), "Path not found or not readable: " + missing);
    // A folder does exist, so it gets its own message and not the one for a missing path.
    const auto folder = typed(dir.path() / "sub");
    EXPECT_EQ(message(resolve_single_file(folder).error()), "Not a file: " + folder);
}

TEST(CheckFolder, AcceptsOnlyReadableFolders) {
    TempDir dir;
    const auto file = typed(dir.write("a.xktc", "x"));
    const auto missing = typed(dir.path() / "missing");
    EXPECT_TRUE(check_folder(typed(dir.path())));
    EXPECT_EQ(message(check_folder(file).error()), "Not a folder: " + file);
    EXPECT_EQ(message(check_folder(missing).error()), "Path not found or not readable: " + missing);

    const auto locked = dir.make_dir("locked");
    // A folder that exists but cannot be opened gives the same message as a missing one.
    fs::permissions(locked, fs::perms::none);
    if (!permissions_apply(locked)) GTEST_SKIP() << "running with privileges that ignore permissions";
    EXPECT_EQ(message(check_folder(typed(locked)).error()), "Path not found or not readable: " + typed(locked));
}

TEST(CollectFiles, FolderErrorsComeAfterPatternErrors) {
    TempDir dir;
    const auto missing = dir.path() / "missing";
    // Pattern and folder are both wrong here, and the pattern must win. The next call has the same
    // folder with a good pattern and so reaches the folder error.
    auto bad_pattern = collect_files(folder_request(missing, "["), std::nullopt, not_cancelled);
    ASSERT_FALSE(bad_pattern);
    EXPECT_TRUE(std::holds_alternative<InvalidPattern>(bad_pattern.error()));
    auto not_found = collect_files(folder_request(missing), std::nullopt, not_cancelled);
    ASSERT_FALSE(not_found);
    EXPECT_TRUE(std::holds_alternative<NotFound>(not_found.error()));
    auto not_a_file = collect_files(file_request(dir.path()), std::nullopt, not_cancelled);
    ASSERT_FALSE(not_a_file);
    EXPECT_TRUE(std::holds_alternative<NotAFile>(not_a_file.error()));
}

/// A folder request and the displayed files and count of other types it must give.
struct ListingCase {
    // Shown in the trace when a check of this case fails.
    std::string_view name;
    std::string include;
    std::string exclude;
    bool recursive;
    // In list order and with "/" between folders.
    std::vector<std::string> want;
    // Files of unsupported types that the walk met and the exclude list did not remove.
    std::size_t other_types_want;
};

void expect_listings(const fs::path& folder, std::span<const ListingCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is only read, so the cases can share it and their order does not matter.
        const auto list = collect(folder_request(folder, c.include, c.exclude, c.recursive));
        EXPECT_EQ(shown(list), c.want);
        EXPECT_EQ(list.other_types, c.other_types_want);
    }
}

TEST(CollectFiles, SelectsAndCountsByTypeAndPatterns) {
    TempDir dir;
    // Four of these are other types: "README.txt", "notes", "y.zip" and also ".ktl", which is a
    // name without an extension. The upper case "B.XKTT" is still supported.
    for (const auto* name : {"a.xktc", "B.XKTT", "c.xktb", "README.txt", "notes", ".ktl", "x.preset", "y.zip"})
        dir.write(name, "x");
    dir.write("sub/d.xktc", "x");
    dir.write("sub/e.txt", "x");
    dir.write("old/f.xktc", "x");

    // Excluded files vanish from the count, but files left out by the include list stay in it if
    // their type is unsupported: "*.xktc" still counts 4, while excluding "*.txt" drops
    // "README.txt" and gives 3. The recursive walk adds "sub/e.txt" and gives 5, and excluding the
    // folder "sub" takes that one away again.
    const ListingCase cases[] = {
        {"every supported file here", "*.*", "", false, {"a.xktc", "B.XKTT", "c.xktb", "x.preset"}, 4},
        {"an empty include list is every file", "", "", false, {"a.xktc", "B.XKTT", "c.xktb", "x.preset"}, 4},
        {"blanks and semicolons only", " ; ", "", false, {"a.xktc", "B.XKTT", "c.xktb", "x.preset"}, 4},
        {"excluded files are not counted", "*.*", "*.txt", false, {"a.xktc", "B.XKTT", "c.xktb", "x.preset"}, 3},
        {"unincluded supported files are not counted", "*.xktc", "", false, {"a.xktc"}, 4},
        {"two patterns", "*.xktc;*.xktt", "", false, {"a.xktc", "B.XKTT"}, 4},
        {"recursive", "*.*", "", true,
         {"a.xktc", "B.XKTT", "c.xktb", "old/f.xktc", "sub/d.xktc", "x.preset"}, 5},
        {"an excluded folder takes its files with it", "*.*", "old", true,
         {"a.xktc", "B.XKTT", "c.xktb", "sub/d.xktc", "x.preset"}, 5},
        {"a path pattern", "sub/*.xktc", "", true, {"sub/d.xktc"}, 5},
        {"an absolute path pattern inside the folder", typed(dir.path() / "sub/*.xktc"), "", true,
         {"sub/d.xktc"}, 5},
        {"an absolute file name selects at any depth", typed(dir.path() / "f.xktc"), "", true,
         {"old/f.xktc"}, 5},
        {"an absolute exclude", "*.*", typed(dir.path() / "sub") + ";" + typed(dir.path() / "old"), true,
         {"a.xktc", "B.XKTT", "c.xktb", "x.preset"}, 4},
    };
    expect_listings(dir.path(), cases);
}

// The recursive and the flat walk take a file by the same steps (exclude list, type, include
// list, the project's folders): the flat one merely stays out of other subfolders.
TEST(CollectFiles, BothWalksTakeAFileAlike) {
    TempDir dir;
    // "n.txt" has an unsupported type but lies in the folder belonging to "housing.ktl", so
    // whether it is listed, counted or dropped depends on how the project file itself was decided.
    for (const auto* name : {"a.xktc", "README.txt", "housing.ktl", "[kt-data] housing/n.txt", "sub/b.xktc"})
        dir.write(name, "x");
    // The link is an extra trap with a supported extension. Where it cannot be made the expected
    // lists are the same, so the test goes on, and the flag only explains a failure.
    const bool linked = make_link(dir.path() / "a.xktc", dir.path() / "link.xktc");
    struct Case {
        std::string_view name;
        std::string include;
        std::string exclude;
        std::vector<std::string> recursive_want;
        std::size_t recursive_other;
        std::vector<std::string> flat_want;
        std::size_t flat_other;
    };
    // With "*.*" only "README.txt" is counted, as "n.txt" is listed with its project. With
    // "*.xktc" the project file is dropped and its folder becomes an ordinary one: the recursive
    // walk counts both texts, 2, while the flat walk never enters it and counts 1. The "?" in the
    // last pattern matches the bracket, since "[" would open a character class.
    const Case cases[] = {
        {"everything", "*.*", "",
         {"[kt-data] housing/n.txt", "a.xktc", "housing.ktl", "sub/b.xktc"}, 1,
         {"[kt-data] housing/n.txt", "a.xktc", "housing.ktl"}, 1},
        {"an excluded type, inside the project's folder too", "*.*", "*.txt",
         {"a.xktc", "housing.ktl", "sub/b.xktc"}, 0, {"a.xktc", "housing.ktl"}, 0},
        {"a project file not included leaves its folder to the walk", "*.xktc", "",
         {"a.xktc", "sub/b.xktc"}, 2, {"a.xktc"}, 1},
        {"an excluded project folder", "*.*", "?kt-data? housing",
         {"a.xktc", "housing.ktl", "sub/b.xktc"}, 1, {"a.xktc", "housing.ktl"}, 1},
    };
    for (const Case& c : cases) {
        for (const bool recursive : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (recursive ? ", recursive" : ", flat"));
            const auto list = collect(folder_request(dir.path(), c.include, c.exclude, recursive));
            EXPECT_EQ(shown(list), recursive ? c.recursive_want : c.flat_want) << "links are never followed: " << linked;
            EXPECT_EQ(list.other_types, recursive ? c.recursive_other : c.flat_other);
        }
    }
}

TEST(CollectFiles, JoinsTheRequestPathAsGiven) {
    TempDir dir;
    dir.write("data/sub/a.xktc", "x");
    // The typed path must not be tidied: "./" and a doubled "/" stay in the item's path, and one
    // "/" is added only where none was typed.
    const struct {
        std::string_view typed;
        std::string_view path_want;
    } cases[] = {
        {"data/", "data/sub/a.xktc"},
        {"data", "data/sub/a.xktc"},
        {"./data", "./data/sub/a.xktc"},
        {"data//", "data//sub/a.xktc"},
    };
    // The working folder goes back however the test ends.
    struct WorkingFolder {
        // Declared after the temporary folder and so destroyed before it: the working folder is
        // restored while the temporary one still exists.
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } const restore;
    fs::current_path(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto list = collect_files(folder_request(std::string(c.typed)), std::nullopt, not_cancelled);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->items.size(), 1u);
        const FileItem item = std::get<FileItem>(list->items[0]);
        // Path comparison goes by components, so "data//sub" equals "data/sub" here and the check
        // holds for either kind of separator.
        EXPECT_EQ(fs::path(item.path), fs::path(c.path_want));
#ifndef _WIN32
        // Nothing added or dropped: the bytes are the typed path's, then the names found.
        EXPECT_EQ(item.path, c.path_want);
#endif
        EXPECT_EQ(portable(item.display), "sub/a.xktc");
    }
}

TEST(CollectFiles, TakesProjectFoldersWhole) {
    TempDir dir;
    dir.write("housing.ktl", "x");
    dir.write("[kt-project] housing/notes.txt", "x");
    dir.write("[kt-data] housing/scan.xktc", "x");
    dir.write("[kt-data] housing/deep/more.bin", "x");
    // No "orphan.ktl" stands beside this folder, so it is treated like other folders despite its
    // prefix.
    dir.write("[kt-data] orphan/lost.txt", "x");
    dir.write("other/skip.xktc", "x");

    // The first case counts only "lost.txt". Without the project file, "notes.txt" and "more.bin"
    // lose their place in the list and are counted too, which makes 3. The flat walk enters the
    // project's folders at full depth but not the orphan's, so it counts 0.
    const ListingCase cases[] = {
        {"recursive", "*.*", "", true,
         {"[kt-data] housing/deep/more.bin", "[kt-data] housing/scan.xktc", "[kt-project] housing/notes.txt",
          "housing.ktl", "other/skip.xktc"},
         1},
        {"recursive without the project file walks its folders like others", "*.xktc", "", true,
         {"[kt-data] housing/scan.xktc", "other/skip.xktc"}, 3},
        {"the exclude list reaches into project folders", "*.*", "*.bin;?kt-project?*", true,
         {"[kt-data] housing/scan.xktc", "housing.ktl", "other/skip.xktc"}, 1},
        {"non-recursive lists the project's folders at any depth but no other folder", "*.*", "", false,
         {"[kt-data] housing/deep/more.bin", "[kt-data] housing/scan.xktc", "[kt-project] housing/notes.txt",
          "housing.ktl"},
         0},
        {"non-recursive with an excluded project folder", "*.*", "?kt-data? housing", false,
         {"[kt-project] housing/notes.txt", "housing.ktl"}, 0},
    };
    expect_listings(dir.path(), cases);
}

TEST(CollectFiles, SingleProjectFileBringsItsFoldersSorted) {
    TempDir dir;
    const auto project = dir.write("p/housing.ktl", "x");
    dir.write("p/[kt-data] housing/scan10.xktc", "x");
    dir.write("p/[kt-data] housing/scan2.xktc", "x");
    dir.write("p/[kt-data] housing/sub/readme.txt", "x");
    dir.write("p/[kt-project] housing/a.bin", "x");
    dir.write("p/unrelated.xktc", "x");

    const auto list = collect(file_request(project));
    // The project file leads and its folders follow, whereas a folder listing sorts "[kt-data]
    // housing" ahead of "housing.ktl". Within the folders the order is natural, so "scan2" comes
    // before "scan10".
    const std::vector<std::string> want = {"housing.ktl", "[kt-data] housing/scan2.xktc",
                                           "[kt-data] housing/scan10.xktc", "[kt-data] housing/sub/readme.txt",
                                           "[kt-project] housing/a.bin"};
    EXPECT_EQ(shown(list), want);
    EXPECT_EQ(list.other_types, 0u);
    // The display is relative to the project's folder, but the path must lead to the file from the
    // request's own path.
    EXPECT_EQ(std::get<FileItem>(list.items[1]).path, dir.path() / "p/[kt-data] housing/scan2.xktc");

    // A file that is no project brings nothing along, although project folders lie beside it.
    const auto plain = collect(file_request(dir.path() / "p/unrelated.xktc"));
    EXPECT_EQ(shown(plain), std::vector<std::string>{"unrelated.xktc"});
}

TEST(CollectFiles, DoesNotCountItsOwnReport) {
    TempDir dir;
    dir.write("a.xktc", "x");
    // The report is told apart by which file it is, not by its name: three files here have names
    // that differ at most in case.
    const auto report = dir.write("Report.csv", "");
    dir.write("sub/report.csv", "");
    dir.write("housing.ktl", "x");
    const auto in_project = dir.write("[kt-data] housing/report.csv", "");

    auto list = collect(folder_request(dir.path(), "*.*", "", true), report);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"[kt-data] housing/report.csv", "a.xktc", "housing.ktl"}));
    EXPECT_EQ(list.other_types, 1u);  // sub/report.csv is another file of the same name

    // Now the report lies inside a project folder, which is otherwise taken whole, and it must
    // still be left out. "Report.csv" is an ordinary file this time and makes the count 1; the
    // flat walk does not reach "sub".
    list = collect(folder_request(dir.path(), "*.*", "", false), in_project);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"a.xktc", "housing.ktl"}));
    EXPECT_EQ(list.other_types, 1u);
}

TEST(CollectFiles, ReportsUnreadableFoldersAndGoesOn) {
    TempDir dir;
    dir.write("a.xktc", "x");
    dir.write("locked/b.xktc", "x");
    dir.write("open/c.xktc", "x");
    // The permissions go last, since no file could be written into the folder afterwards.
    fs::permissions(dir.path() / "locked", fs::perms::none);
    if (!permissions_apply(dir.path() / "locked")) GTEST_SKIP() << "running with privileges that ignore permissions";
    const auto list = collect(folder_request(dir.path()));
    // The failure takes the place in the sorted list that the folder's name gives it, and "b.xktc"
    // inside it stays unknown.
    EXPECT_EQ(shown(list), (std::vector<std::string>{"a.xktc", "!locked", "open/c.xktc"}));
}

TEST(CollectFiles, NeverFollowsLinks) {
    TempDir dir;
    dir.write("a.xktc", "x");
    dir.write("real/b.xktc", "x");
    dir.write("elsewhere/c.xktc", "x");
    dir.write("p/housing.ktl", "x");
    // A link back to the top folder: a walk that followed it would enter the same folders again
    // and again.
    if (!make_link(dir.path(), dir.path() / "real/loop")) GTEST_SKIP() << "links cannot be made here";
    // From here a link that fails is an error, as the first one has shown that links can be made.
    ASSERT_TRUE(make_link(dir.path() / "elsewhere", dir.path() / "linked"));
    ASSERT_TRUE(make_link(dir.path() / "a.xktc", dir.path() / "alias.xktc"));
    ASSERT_TRUE(make_link(dir.path() / "nowhere.txt", dir.path() / "dangling.txt"));
    // Even a folder with the project's name is not entered when it is a link, neither in a folder
    // request nor in a file request for the project.
    ASSERT_TRUE(make_link(dir.path() / "elsewhere", dir.path() / "p/[kt-data] housing"));

    auto list = collect(folder_request(dir.path()));
    EXPECT_EQ(shown(list), (std::vector<std::string>{"a.xktc", "elsewhere/c.xktc", "p/housing.ktl", "real/b.xktc"}));
    // "dangling.txt" has an unsupported type, yet a link is not counted either.
    EXPECT_EQ(list.other_types, 0u);

    list = collect(file_request(dir.path() / "p/housing.ktl"));
    EXPECT_EQ(shown(list), std::vector<std::string>{"housing.ktl"});
}

#ifndef _WIN32
// Names here are bytes; Windows names are UTF-16 and have their own invalid forms.
TEST(CollectFiles, ShowsInvalidNamesWithReplacementButKeepsTheirBytes) {
    TempDir dir;
    // Two invalid bytes side by side. Each must give its own replacement character in the display,
    // not one for the pair.
    const std::string bad = "bad\xFF\xFEname.xktc";
    dir.write("sub\xC0/" + bad, "x");
    const auto list = collect(folder_request(dir.path()));
    ASSERT_EQ(list.items.size(), 1u);
    const FileItem item = std::get<FileItem>(list.items[0]);
    EXPECT_EQ(item.display, "sub\xEF\xBF\xBD/bad\xEF\xBF\xBD\xEF\xBF\xBDname.xktc");
    // The replaced text names nothing on disk, so the path has to carry the original bytes for the
    // file to be found.
    EXPECT_TRUE(fs::exists(item.path));
    EXPECT_EQ(fs::path(item.path).filename().native(), bad);
}

// Folders are read on several threads; where displays are alike (names that are not valid text)
// the list keeps the order of one walk: each folder's files, then its subfolders as listed.
TEST(CollectFiles, NamesAlikeKeepTheOrderOfTheWalk) {
    TempDir dir;
    for (int i = 0; i < 64; ++i) {
        // The bytes 80 to BF are continuation bytes and invalid on their own, so all 64 folders
        // show as the same U+FFFD. The inner names are lead bytes or invalid ones, with nothing
        // valid after them, and look the same too.
        const std::string folder(1, static_cast<char>(0x80 + i));
        dir.write(folder + "/a.xktc", "x");
        dir.write(folder + "/" + std::string(1, static_cast<char>(0xC0 + i % 8)) + "/a.xktc", "x");
    }
    std::vector<std::string> want;
    // A lambda cannot name itself, so it receives itself as a parameter in order to recurse.
    const auto walk = [&](const auto& self, const fs::path& folder) -> void {
        // Subfolders wait until the whole folder is read, which puts its own files first as the
        // expected order demands.
        std::vector<fs::path> subfolders;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_directory())
                subfolders.push_back(entry.path());
            else
                want.push_back(entry.path().native());
        }
        for (const auto& sub : subfolders) self(self, sub);
    };
    walk(walk, dir.path());
    // Sorted stably by display, as the list is: the displays differ only in their depth, and
    // "\uFFFD/a.xktc" comes before "\uFFFD/\uFFFD/a.xktc".
    const auto depth = [](const std::string& path) { return std::ranges::count(path, '/'); };
    // The sort has to be stable: within a depth, 64 files compare equal and only the order of the
    // walk separates them.
    std::ranges::stable_sort(want, {}, depth);
    const auto list = collect(folder_request(dir.path()));
    std::vector<std::string> got;
    // Compares the paths with their raw bytes, because the displays could not show two files
    // swapped.
    for (const auto& item : list.items) got.push_back(std::get<FileItem>(item).path);
    EXPECT_EQ(got, want);
}
#endif

// More folders than are ever read ahead of the walk at once, some deep: every file is listed
// once, whichever thread read its folder.
TEST(CollectFiles, ListsEveryFileOfAWideAndDeepTree) {
    TempDir dir;
    std::vector<std::string> want;
    for (int i = 0; i < 700; ++i) {
        // Every seventh folder, 100 of the 700, has its file two levels further down, so that
        // folders of different depth are in progress together.
        const std::string folder = "f" + std::to_string(i) + (i % 7 == 0 ? "/a/b" : "");
        dir.write(folder + "/s.xktc", "x");
        want.push_back(folder + "/s.xktc");
    }
    // Sorted as the platform shows them.
    const auto shown_here = [](std::string text) {
        std::ranges::replace(text, '/', display_separator);
        return text;
    };
    // The separator takes part in the comparison, so the names are sorted in the form the platform
    // displays and not as written here with "/".
    std::ranges::sort(want, [&](const std::string& a, const std::string& b) {
        return natural_cmp(shown_here(a), shown_here(b)) < 0;
    });
    const auto list = collect(folder_request(dir.path()));
    EXPECT_EQ(shown(list), want);
}

TEST(CollectFiles, SortsNaturally) {
    TempDir dir;
    for (const auto* name : {"a10.xktc", "a2.xktc", "A1.xktc"}) dir.write(name, "x");
    // Digits compare as a number and case does not separate "A1" from "a2". Plain byte order would
    // put "a10" before "a2".
    EXPECT_EQ(shown(collect(folder_request(dir.path()))),
              (std::vector<std::string>{"A1.xktc", "a2.xktc", "a10.xktc"}));
}

TEST(CollectFiles, StopsAtOnceWhenCancelled) {
    TempDir dir;
    dir.write("a.xktc", "x");
    dir.write("README.txt", "x");
    const auto project = dir.write("housing.ktl", "x");
    dir.write("[kt-data] housing/scan.xktc", "x");
    const std::atomic<bool> cancelled{true};

    for (const bool recursive : {true, false}) {
        // Cancelling is no error: the call gives a valid list holding what was found so far, here
        // nothing, and counts nothing either.
        auto list = collect_files(folder_request(dir.path(), "*.*", "", recursive), std::nullopt, cancelled);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->items.empty());
        EXPECT_EQ(list->other_types, 0u);
    }
    auto single = collect_files(file_request(project), std::nullopt, cancelled);
    ASSERT_TRUE(single);
    // The named file is listed before the flag matters; only the search of its project folders is
    // given up.
    EXPECT_EQ(shown(*single), std::vector<std::string>{"housing.ktl"});
}

TEST(DecideFile, FollowsExcludeThenTypeThenInclude) {
    auto filter = compile_filter("*.xktc;*.ktl", "skip*", "/data");
    ASSERT_TRUE(filter);
    // "skip.txt" shows that exclusion comes before the type, or it would be counted. "README.txt"
    // shows that the type comes before the include list, or it would be dropped like "a.xktb",
    // which is supported but not included. ".." has no supported type and is counted.
    const std::pair<std::string_view, FileDecision> cases[] = {
        {"a.xktc", FileDecision::listed},   {"A.KTL", FileDecision::listed_project},
        {"a.xktb", FileDecision::dropped},  {"README.txt", FileDecision::counted},
        {"skip.txt", FileDecision::dropped}, {"skip.xktc", FileDecision::dropped},
        {"a.XKTC", FileDecision::listed},   {"..", FileDecision::counted},
    };
    for (const auto& [name, want] : cases) {
        SCOPED_TRACE(name);
        // Nothing of this needs to exist under "/data": the decision rests on the names alone.
        EXPECT_EQ(decide_file(*filter, fs::path("/data") / name, name, name), want);
    }
}

}  // namespace
}  // namespace kestrix::scan
