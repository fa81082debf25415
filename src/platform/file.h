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

/// A file opened for reading only. Reads name their offset; the file position is never used.
class ReadOnlyFile {
public:
    [[nodiscard]] static std::expected<ReadOnlyFile, FileError> open(const std::filesystem::path& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    /// The size of the open file, from the handle rather than the path.
    [[nodiscard]] std::expected<std::uint64_t, FileError> size() const;
    /// Exactly buffer.size() bytes from `offset`, or end_of_file when the file holds fewer.
    [[nodiscard]] std::expected<void, FileError> read_at(std::uint64_t offset, std::span<std::byte> buffer) const;

private:
    explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
    void close() noexcept;

    // A descriptor on POSIX, a HANDLE on Windows; kept opaque so no system header leaks out.
    std::intptr_t handle_;
};

}  // namespace kestrix::platform
