#include "platform/folder_listing.h"

#include <windows.h>

#include <cwchar>

namespace kestrix::platform {

struct FolderListing::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    bool held = false;  // `found` holds an entry not handed out yet: the search's first one

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
};

namespace {

bool is_dot_or_dot_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The search reports the reparse tag with the name. A tag that stands for another name (a
// symbolic link, a junction) is a link, which a walk must not follow, since a junction that leads
// back up the tree would make it go round for ever; placeholders that stand for the file itself
// (cloud files, for one) are not. Wine leaves the tag 0 and marks only its symbolic links.
EntryType type_of(const WIN32_FIND_DATAW& found) {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const DWORD tag = found.dwReserved0;
        if (tag == 0 || IsReparseTagNameSurrogate(tag)) return EntryType::link;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::folder;
    return EntryType::file;
}

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

}  // namespace

std::expected<FolderListing, std::error_code> FolderListing::open(const std::filesystem::path& folder) {
    // Appending as a path keeps "C:" (the drive's current folder) apart from "C:\".
    const std::filesystem::path pattern = folder / L"*";
    auto state = std::make_unique<State>();
    state->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state->find == INVALID_HANDLE_VALUE) {
        const std::error_code error = last_error();
        // Nothing matched: a folder without "." and ".." (a drive's root) that is empty. Whether it
        // is a folder at all is asked on its own, so that nothing else passes for an empty folder.
        if (error.value() == ERROR_FILE_NOT_FOUND) {
            const DWORD attributes = ::GetFileAttributesW(folder.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return FolderListing(std::move(state));
        }
        return std::unexpected(error);
    }
    state->held = true;
    return FolderListing(std::move(state));
}

FolderListing::FolderListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&& other) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&& other) noexcept = default;
FolderListing::~FolderListing() = default;

std::optional<FolderEntry> FolderListing::next() {
    if (!state_ || failed_ || state_->find == INVALID_HANDLE_VALUE) return std::nullopt;
    for (;;) {
        if (!state_->held && ::FindNextFileW(state_->find, &state_->found) == 0) {
            failed_ = ::GetLastError() != ERROR_NO_MORE_FILES;
            ::FindClose(state_->find);
            state_->find = INVALID_HANDLE_VALUE;
            return std::nullopt;
        }
        state_->held = false;
        const wchar_t* name = state_->found.cFileName;
        if (is_dot_or_dot_dot(name)) continue;
        return FolderEntry{.name = NativeName(name, std::wcslen(name)), .type = type_of(state_->found)};
    }
}

}  // namespace kestrix::platform
