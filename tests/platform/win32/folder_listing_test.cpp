#include "platform/folder_listing.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrix::platform {
namespace {

namespace fs = std::filesystem;

using UnixNameFn = char*(__cdecl*)(LPCWSTR);

// Runs a Unix program on Unix names of the given paths; Wine starts it like any program.
bool run_unix(const wchar_t* program, const std::wstring& args, const std::vector<fs::path>& paths) {
    const auto unix_name = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return false;
    std::wstring line = args;
    for (const auto& p : paths) {
        char* name = unix_name(p.c_str());
        if (name == nullptr) return false;
        line += L" " + fs::path(name).wstring();
        ::HeapFree(::GetProcessHeap(), 0, name);
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION proc{};
    if (!::CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &proc))
        return false;
    // Wine gives no reliable exit code for a Unix program; callers look at the result instead.
    ::WaitForSingleObject(proc.hProcess, INFINITE);
    ::CloseHandle(proc.hProcess);
    ::CloseHandle(proc.hThread);
    return true;
}

bool present(const fs::path& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Wine may report a Unix program as ended before its work shows.
bool becomes_present(const fs::path& p, bool want = true) {
    for (int i = 0; i < 100; ++i) {
        if (present(p) == want) return true;
        ::Sleep(20);
    }
    return false;
}

// Wine shows a Unix symbolic link as a reparse point, but makes none with CreateSymbolicLinkW
// and removes none with DeleteFileW; there the test uses the Unix ln and rm.
bool make_folder_link(const fs::path& target, const fs::path& link) {
    const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && present(link)) return true;
    return run_unix(L"Z:\\bin\\ln", L"ln -s", {target, link}) && becomes_present(link);
}

// Removes the links before the folder goes: its removal would follow a loop for ever.
struct LinksRemoved {
    std::vector<fs::path> links;
    ~LinksRemoved() {
        for (const auto& l : links)
            if (!::DeleteFileW(l.c_str()) && !::RemoveDirectoryW(l.c_str()) && present(l))
                (void)(run_unix(L"Z:\\bin\\rm", L"rm", {l}) && becomes_present(l, false));
    }
};

TEST(Win32FolderListing, TellsALinkThatLeadsBackUpFromFilesAndFolders) {
    testing::TempDir dir;
    const LinksRemoved cleanup{{dir.path() / "real\\loop"}};
    dir.write("real\\a.xktc", "x");
    if (!make_folder_link(dir.path() / "real", dir.path() / "real\\loop")) GTEST_SKIP() << "links cannot be made here";

    std::map<std::wstring, bool> got;
    for (const auto& folder : {dir.path(), dir.path() / "real"}) {
        auto listing = FolderListing::open(folder);
        ASSERT_TRUE(listing);
        while (const auto entry = listing->next()) {
            const auto relative = fs::relative(folder / std::wstring(entry->name), dir.path()).native();
            got[relative] = entry->type == EntryType::link;
        }
        EXPECT_FALSE(listing->failed());
    }
    const std::map<std::wstring, bool> want = {
        {L"real", false}, {L"real\\a.xktc", false}, {L"real\\loop", true}};
    for (const auto& [name, link] : want) {
        SCOPED_TRACE(fs::path(name).string());
        ASSERT_TRUE(got.contains(name));
        EXPECT_EQ(got[name], link);
    }
}

}  // namespace
}  // namespace kestrix::platform
