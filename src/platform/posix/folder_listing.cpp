/*
 * Lists one folder entry by entry over a POSIX directory stream. FolderListing::open makes the
 * stream and hands it to a State, which closes it when the listing goes. Each call to next reads
 * on to the first entry that is not "." or "..", and sorts it into link, folder, file or unknown.
 * A nullopt from next means the end or a read error, and failed_ tells the two apart.
 */
#include "platform/folder_listing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrix::platform {

struct FolderListing::State {
    DIR* dir = nullptr;

    explicit State(DIR* d) : dir(d) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The stream is never null here, since a State is made only after opendir succeeds; copying is
    // deleted because two owners would close it twice.
    ~State() { ::closedir(dir); }
};

namespace {

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryType type_of_mode(mode_t mode) {
    if (S_ISLNK(mode)) return EntryType::link;
    if (S_ISDIR(mode)) return EntryType::folder;
    return EntryType::file;
}

// Some file systems (and some network mounts) leave the type out; ask for it without following a link.
EntryType type_by_lstat(DIR* dir, const char* name) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::unknown;
    return type_of_mode(info.st_mode);
}

EntryType type_of(DIR* dir, const dirent& entry) {
    // The type readdir supplies saves a system call per entry; only DT_UNKNOWN costs an fstatat.
    switch (entry.d_type) {
        case DT_DIR: return EntryType::folder;
        case DT_LNK: return EntryType::link;
        case DT_UNKNOWN: return type_by_lstat(dir, entry.d_name);
        default: return EntryType::file;  // regular files, and pipes, sockets and devices, as the walk treats them
    }
}

}  // namespace

std::expected<FolderListing, std::error_code> FolderListing::open(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
    return FolderListing(std::make_unique<State>(dir));
}

FolderListing::FolderListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&& other) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&& other) noexcept = default;
FolderListing::~FolderListing() = default;

std::optional<FolderEntry> FolderListing::next() {
    // A moved-from listing has no state, and after a read error the listing stays ended.
    if (!state_ || failed_) return std::nullopt;
    for (;;) {
        // readdir reports an error only through errno, and leaves it alone at the end.
        errno = 0;
        const dirent* entry = ::readdir(state_->dir);
        if (entry == nullptr) {
            failed_ = errno != 0;
            return std::nullopt;
        }
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        // Marks pipes, sockets and devices, which type_of reports as plain files; DT_UNKNOWN does
        // not count, as it tells nothing of the kind.
        const bool special = entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_DIR &&
                             entry->d_type != DT_LNK;
        return FolderEntry{.name = NativeName(entry->d_name, std::strlen(entry->d_name)),
                           .type = type_of(state_->dir, *entry),
                           .special = special};
    }
}

}  // namespace kestrix::platform
