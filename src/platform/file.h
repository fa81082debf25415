#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kestrix::platform {

/// Why a file operation failed: the file ended before the requested bytes, or the system said no.
struct FileError {
    enum class Kind { end_of_file, os_error };
    Kind kind = Kind::os_error;
    int os_code = 0;  // errno here, a Windows system error code there
};

/// The system's own text for `os_code`, in UTF-8, without a trailing full stop or line break.
[[nodiscard]] std::string system_message(int os_code);

class FolderHandle;

/// What the open handle says of its file.
struct OpenFileDetails {
    bool regular = false;  // a plain file, not a folder, pipe, socket or device
    std::uint64_t size = 0;
};

/// A file opened for reading only. Reads name their offset; the file position is never used.
class ReadOnlyFile {
public:
    [[nodiscard]] static std::expected<ReadOnlyFile, FileError> open(const std::filesystem::path& path);
    /// The entry `name` of an open folder, without looking the folder's path up again. On POSIX a
    /// link is not followed (that fails), so what opens is what the folder's listing named.
    [[nodiscard]] static std::expected<ReadOnlyFile, FileError> open_in(const FolderHandle& folder,
                                                                        const std::filesystem::path::value_type* name);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    /// The size of the open file, from the handle rather than the path.
    [[nodiscard]] std::expected<std::uint64_t, FileError> size() const;
    /// The kind and size of the open file, in one query of the handle.
    [[nodiscard]] std::expected<OpenFileDetails, FileError> details() const;
    /// Exactly buffer.size() bytes from `offset`, or end_of_file when the file holds fewer.
    [[nodiscard]] std::expected<void, FileError> read_at(std::uint64_t offset, std::span<std::byte> buffer) const;

private:
    explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
    void close() noexcept;

    // A descriptor on POSIX, a HANDLE on Windows; kept opaque so no system header leaks out.
    std::intptr_t handle_;
};

/// A folder held open while files in it are opened: on POSIX its descriptor, so that the threads
/// that open many files do not all look up the same folders' paths; elsewhere its path.
class FolderHandle {
public:
    /// `folder` is the folder's path as its files' paths begin: it may end in a separator.
    [[nodiscard]] static std::expected<FolderHandle, FileError> open(
        const std::filesystem::path::string_type& folder);

    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

private:
    friend class ReadOnlyFile;
    FolderHandle() = default;
    void close() noexcept;

    std::intptr_t handle_ = -1;                  // POSIX
    std::filesystem::path::string_type prefix_;  // Windows: the path its files' paths begin with
};

}  // namespace kestrix::platform
