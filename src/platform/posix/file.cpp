/*
 * Opens files and folders as POSIX descriptors and reads files by offset. A file is opened either
 * by its path or by its name within a FolderHandle that is already open. Each object owns one
 * descriptor: a move leaves closed_handle in the source and close() leaves it behind too, so no
 * descriptor is closed twice. Failed system calls come back as a FileError with errno, while an
 * open or a read that a signal interrupted is made again.
 */
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrix::platform {

std::string system_message(int os_code) {
    // strerror_r keeps parallel checks from sharing one static buffer.
    char buffer[256] = {};
    // This form of strerror_r returns the text, which may be a fixed string outside the buffer, so
    // the return value is what must be copied.
    return std::string(::strerror_r(os_code, buffer, sizeof buffer));
}

namespace {

constexpr std::intptr_t closed_handle = -1;

// pread takes a signed offset and a size it may cap; ask for no more than it can report back.
constexpr std::size_t largest_request = 0x7fff'f000;

}  // namespace

std::expected<ReadOnlyFile, FileError> ReadOnlyFile::open(const std::filesystem::path& path) {
    int fd = -1;
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; regular files ignore it.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(FileError{FileError::Kind::os_error, errno});
    return ReadOnlyFile(fd);
}

// The name is looked up from the folder's descriptor, so it still leads to the same folder when
// that one has been renamed since it was opened.
std::expected<ReadOnlyFile, FileError> ReadOnlyFile::open_in(const FolderHandle& folder,
                                                             const std::filesystem::path::value_type* name) {
    int fd = -1;
    // O_NOCTTY: a terminal device must never become ours by being checked.
    do {
        fd = ::openat(static_cast<int>(folder.handle_), name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(FileError{FileError::Kind::os_error, errno});
    return ReadOnlyFile(fd);
}

std::expected<FolderHandle, FileError> FolderHandle::open(const std::filesystem::path::string_type& folder) {
    // A bare file name such as "a.txt" has an empty folder part, and opening an empty path fails,
    // so "." stands in for it.
    const char* path = folder.empty() ? "." : folder.c_str();
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(FileError{FileError::Kind::os_error, errno});
    FolderHandle handle;
    handle.handle_ = fd;
    return handle;
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : handle_(std::exchange(other.handle_, closed_handle)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, closed_handle);
    }
    return *this;
}

FolderHandle::~FolderHandle() { close(); }

void FolderHandle::close() noexcept {
    if (handle_ != closed_handle) ::close(static_cast<int>(handle_));
    handle_ = closed_handle;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(std::exchange(other.handle_, closed_handle)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, closed_handle);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

void ReadOnlyFile::close() noexcept {
    if (handle_ != closed_handle) ::close(static_cast<int>(handle_));
    handle_ = closed_handle;
}

std::expected<std::uint64_t, FileError> ReadOnlyFile::size() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0)
        return std::unexpected(FileError{FileError::Kind::os_error, errno});
    // Cast to unsigned, a negative size would turn into a huge one.
    if (info.st_size < 0) return std::unexpected(FileError{FileError::Kind::os_error, EINVAL});
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<OpenFileDetails, FileError> ReadOnlyFile::details() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0)
        return std::unexpected(FileError{FileError::Kind::os_error, errno});
    if (info.st_size < 0) return std::unexpected(FileError{FileError::Kind::os_error, EINVAL});
    return OpenFileDetails{.regular = S_ISREG(info.st_mode), .size = static_cast<std::uint64_t>(info.st_size)};
}

// One pread may give fewer bytes than asked for: when 6 of 10 arrive, the next round asks for 4 at
// offset + 6. An empty buffer succeeds without a read. After a failure the front of the buffer may
// already be overwritten.
std::expected<void, FileError> ReadOnlyFile::read_at(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t at = offset + done;
        // The first test catches a sum that wrapped around, the second an offset too large for the
        // signed type pread takes. No file has bytes there, so both count as its end.
        if (at < offset || at > static_cast<std::uint64_t>(LLONG_MAX))
            return std::unexpected(FileError{FileError::Kind::end_of_file});
        const std::size_t want = std::min(buffer.size() - done, largest_request);
        const ssize_t got = ::pread(static_cast<int>(handle_), buffer.data() + done, want, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FileError{FileError::Kind::os_error, errno});
        }
        // The loop asks for at least one byte each time, so 0 can only mean the end of the file.
        if (got == 0) return std::unexpected(FileError{FileError::Kind::end_of_file});
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace kestrix::platform
