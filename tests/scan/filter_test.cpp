/*
 * Pattern lists separated by semicolons are compiled against a checked folder, and the resulting
 * filter is examined from three sides. One is how each part is sorted into names or paths, one is
 * which parts are refused and with what words, and the last is what a compiled include list
 * matches. The inputs are built from `root`, so the same tables hold for Windows and other paths.
 * A refused list comes back as an error value, which `invalid_detail` turns into text that can be
 * compared.
 */
#include "scan/filter.h"

#include "text/case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrix::scan {
namespace {

// The checked folder of these cases, absolute on either system, and its parent.
#ifdef _WIN32
const std::string root = "D:\\Data\\Batch";
const std::string parent = "D:\\Data";
#else
const std::string root = "/data/batch";
const std::string parent = "/data";
#endif

// Results that are not an `InvalidPattern` give a fixed text in parentheses, so a failed
// comparison shows which other outcome occurred.
std::string invalid_detail(const std::expected<FileFilter, ScanError>& r) {
    if (r) return "(compiled)";
    const auto* e = std::get_if<InvalidPattern>(&r.error());
    return e ? e->detail : "(another error)";
}

TEST(FolderKey, IsAbsoluteForwardLowerCaseWithoutTrailingSlash) {
#ifdef _WIN32
    EXPECT_EQ(folder_key("D:\\Data\\"), "d:/data");
    EXPECT_EQ(folder_key("D:\\Data\\.\\x\\..\\Batch"), "d:/data/batch");
#else
    EXPECT_EQ(folder_key("/Data/Batch/"), "/data/batch");
    EXPECT_EQ(folder_key("/Data/./x/../Batch"), "/data/batch");
    // The file system root loses its only slash and becomes empty. That keeps joining uniform: in
    // the check below, a working directory of "/" gives "" + "/rel", not "//rel".
    EXPECT_EQ(folder_key("/"), "");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(folder_key("rel"), folder_key(cwd) + "/rel");
#endif
}

TEST(CompileFilter, SplitsTrimsAndSortsPatternsByKind) {
    struct Case {
        std::string_view name;
        std::string include;
        std::size_t names_want;
        std::size_t paths_want;
        bool empty_want;
    };
    // What decides the kind is whether a slash is left after clean-up. "sub/" loses its trailing
    // slash and counts as a name; `root` + "\A.xktc" loses the folder and leaves the single name;
    // "sub\*.xktc" keeps a separator and counts as a path. Blank parts between semicolons are
    // dropped.
    const Case cases[] = {
        {"nothing", "", 0, 0, true},
        {"blanks and semicolons only", " ; ;;\t; ", 0, 0, true},
        {"two names", "*.xktc;*.xktt", 2, 0, false},
        {"blanks around", "  *.xktc ;  ", 1, 0, false},
        {"a path", "sub/*.xktc", 0, 1, false},
        {"backslashes become slashes", "sub\\*.xktc", 0, 1, false},
        {"trailing slash dropped", "sub/", 1, 0, false},
        {"absolute inside becomes a path", root + "/sub/*.xktc", 0, 1, false},
        {"absolute file becomes a name", root + "\\A.xktc", 1, 0, false},
        {"doubled slashes after the folder", root + "//sub//x", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = compile_filter(c.include, "", root);
        ASSERT_TRUE(f) << invalid_detail(f);
        EXPECT_EQ(f->include.names.size(), c.names_want);
        EXPECT_EQ(f->include.paths.size(), c.paths_want);
        EXPECT_EQ(f->include.empty, c.empty_want);
        EXPECT_TRUE(f->exclude.empty);
        EXPECT_FALSE(f->report);
    }
}

TEST(CompileFilter, RejectsAbsolutePatternsOutsideTheFolder) {
    std::vector<std::string> outside = {
        root, root + "/", root + "\\", root + "x/*.xktc", parent + "/*.xktc", "//server/share/a.xktc",
        "E:\\Other\\*.xktc",
    };
#ifndef _WIN32
    // A pattern with a drive letter counts as absolute even where paths have no drives.
    outside.insert(outside.end(), {"/other/*.xktc", "/", "D:\\Data\\a.xktc"});
#endif
    for (const auto& part : outside) {
        SCOPED_TRACE(part);
        // The include list is valid, so the error can only come from the exclude list.
        auto f = compile_filter("*.xktc", part, root);
        EXPECT_EQ(invalid_detail(f), "\"" + std::string(part) + "\": not inside the checked folder");
    }
}

TEST(CompileFilter, NamesTheBadPartAsTyped) {
    // The quoted part is trimmed, as "[abc " shows, but keeps its typed backslash, although
    // matching uses slashes. Only the faulty part is quoted, not the valid "*.xktc" before it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"*.xktc; [abc ", "\"[abc\": unclosed character class; missing ']'"},
        {"sub\\[z-a]", "\"sub\\[z-a]\": invalid range; 'z' > 'a'"},
        {"{a,b", "\"{a,b\": unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
        {"a**", "\"a**\": invalid use of **; must be one path component"},
    };
    for (const auto& [list, want] : cases) {
        SCOPED_TRACE(list);
        EXPECT_EQ(invalid_detail(compile_filter(list, "", "/data")), want);
        EXPECT_EQ(invalid_detail(compile_filter("", list, "/data")), want);
    }
    const ScanError error = InvalidPattern{"\"a**\": invalid use of **; must be one path component"};
    EXPECT_EQ(message(error), "Invalid pattern \"a**\": invalid use of **; must be one path component");
}

TEST(CompileFilter, ChecksTheIncludeListBeforeTheExcludeList) {
    // Both lists are broken here, and the one error returned belongs to the include list.
    EXPECT_EQ(invalid_detail(compile_filter("[", "}", "/data")), "\"[\": unclosed character class; missing ']'");
}

TEST(PatternSet, MatchesNamesAnywhereAndPathsFromTheFolder) {
    struct Case {
        std::string list;
        std::string_view name;
        std::string_view display;
        bool want;
    };
    // A pattern without a slash is held against the item's own name, so "*.xktc" finds
    // "deep/down/a.xktc". One with a slash is held against the display from its start. "*.*" takes
    // README although it has no dot.
    const Case cases[] = {
        {"*.*", "README", "README", true},
        {"*.xktc", "a.xktc", "deep/down/a.xktc", true},
        {"*.xktc", "a.xktt", "a.xktt", false},
        {"sub/*.xktc", "a.xktc", "sub/a.xktc", true},
        {"sub/*.xktc", "a.xktc", "sub/deeper/a.xktc", true},
        {"sub/*.xktc", "a.xktc", "a.xktc", false},
        {"sub\\*.xktc", "a.xktc", "sub/a.xktc", true},
        {root + "/a.xktc", "a.xktc", "x/y/a.xktc", true},  // became the name a.xktc
        {root + "/sub/*.xktc", "a.xktc", "sub/a.xktc", true},
        {text::to_upper(root) + "/SUB/*.XKTC", "a.xktc", "Sub/A.xktc", true},
        {"sub", "sub", "sub", true},
        {"old", "x.xktc", "old/x.xktc", false},  // a folder's name only matches the folder itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " / " + std::string(c.display));
        auto f = compile_filter(c.list, "", root);
        ASSERT_TRUE(f) << invalid_detail(f);
        EXPECT_EQ(f->include.matches(c.name, c.display), c.want);
    }
}

}  // namespace
}  // namespace kestrix::scan
