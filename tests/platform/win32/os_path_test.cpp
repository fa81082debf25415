/*
 * Checks on Windows that paths pass between UTF-16 and the program's byte strings without loss,
 * and that full and canonical paths take the system's form. string_from_path and path_from_string
 * are tested as inverses, while display_text goes one way only, for showing. The canonical and
 * listing tests create real files in a temporary folder, because a canonical path is given only
 * for something that exists.
 */
#include "platform/os_path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::platform {
namespace {

namespace fs = std::filesystem;

TEST(Win32OsPath, CarriesAnUnpairedSurrogateWithoutLoss) {
    // D800 alone is half of a surrogate pair and no character. string_from_path still writes it in
    // the three-byte pattern, ED A0 80, so it can be turned back; display_text puts U+FFFD (EF BF
    // BD) there, which cannot.
    const fs::path path(std::wstring(L"scan\xD800" L"1.xktc"));
    const std::string ours = string_from_path(path);
    EXPECT_EQ(ours, "scan\xED\xA0\x80" "1.xktc");
    EXPECT_EQ(path_from_string(ours).native(), path.native());
    EXPECT_EQ(display_text(path), "scan\xEF\xBF\xBD" "1.xktc");
}

TEST(Win32OsPath, ReadsUtf8AsUtf16NotAsTheAnsiCodePage) {
    // The literals are split because a hex escape takes in every hex digit after it: \x9F followed
    // by e would be read as one escape.
    EXPECT_EQ(path_from_string("D:\\Stra\xC3\x9F" "e\\\xE2\x82\xAC.xktc").native(), L"D:\\Stra\x00DF" L"e\\\x20AC.xktc");
    EXPECT_EQ(display_text(fs::path(L"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
}

TEST(Win32OsPath, FullPathWorksLikeTheSystem) {
    struct Case {
        std::wstring_view in;
        std::wstring_view want;
    };
    // Dot parts are folded and slashes turned, but a closing separator stays: D:/Data/./sub/ keeps
    // its last one.
    const Case cases[] = {
        {L"D:\\Data\\sub\\..\\a.xktc", L"D:\\Data\\a.xktc"},
        {L"D:/Data/./sub/", L"D:\\Data\\sub\\"},
        {L"//server/share/a/../b", L"\\\\server\\share\\b"},
        {L"\\\\server\\share", L"\\\\server\\share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.in).string());
        auto full = full_path(fs::path(std::wstring(c.in)));
        ASSERT_TRUE(full);
        EXPECT_EQ(full->native(), c.want);
    }
    auto relative = full_path(fs::path(L"sub\\a.xktc"));
    ASSERT_TRUE(relative);
    EXPECT_EQ(*relative, fs::current_path() / L"sub\\a.xktc");
    EXPECT_FALSE(full_path(fs::path()));
}

TEST(Win32OsPath, CanonicalPathIsTheFinalNameWithoutTheLongPrefix) {
    testing::TempDir dir;
    dir.write("Sub\\Scan.xktc", "x");
    auto direct = canonical_path(dir.path() / L"Sub\\Scan.xktc");
    ASSERT_TRUE(direct) << direct.error().message();
    EXPECT_FALSE(direct->native().starts_with(L"\\\\?\\"));
    EXPECT_TRUE(direct->is_absolute());
    EXPECT_EQ(direct->filename(), L"Scan.xktc");

    // Another spelling of the same file gives the same canonical path.
    auto other = canonical_path(dir.path() / L"SUB\\.\\..\\Sub\\SCAN.XKTC");
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, *direct);

    // Path comparison heeds letter case, so this also proves that sub comes back as Sub, the
    // spelling on disk.
    auto folder = canonical_path(dir.path() / L"sub");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, direct->parent_path());
    EXPECT_FALSE(canonical_path(dir.path() / L"missing"));
}

TEST(Win32OsPath, ListsFoldersThroughWidePaths) {
    testing::TempDir dir;
    const std::wstring names[] = {L"\x00E4rger.xktc", L"\x6587\x5B57.xktb", L"\xD83D\xDE00.xkte"};
    for (const auto& name : names) {
        HANDLE h = ::CreateFileW((dir.path() / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::CloseHandle(h);
    }
    int found = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::wstring got = entry.path().filename().native();
        // A match adds 1; the names differ, so 3 in the end means that all were listed.
        for (const auto& name : names) found += got == name;
        // What the scan shows and what it opens again both come from our string.
        EXPECT_TRUE(fs::exists(path_from_string(string_from_path(entry.path()))));
    }
    EXPECT_EQ(found, 3);
}

}  // namespace
}  // namespace kestrix::platform
