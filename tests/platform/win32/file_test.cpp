/*
 * Checks the Windows side of reading files: sharing with a writer, the system's error codes, the
 * end of the file and offsets beyond 32 bits. The helpers write through the Windows API directly,
 * so that each test chooses the sharing mode and the offset itself, and the class under test then
 * reads the result back.
 */
#include "platform/file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::platform {
namespace {

// Closes the handle at the end of the scope, also when an ASSERT leaves the test early. It is
// declared after the temporary folder and so goes before it, which frees the file before the
// folder is removed. It must not be copied, or the handle would be closed twice.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

// The share argument says what others may do with the file while this handle is open; 0 shuts them
// out. An existing file is emptied.
HANDLE open_writer(const std::filesystem::path& path, DWORD share) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The OVERLAPPED structure carries the position in two halves of 32 bits: 4 GiB + 100 becomes
// OffsetHigh 1 and Offset 100. A short write counts as a failure.
bool write_at(HANDLE h, std::uint64_t offset, std::string_view bytes) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    return ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) && written == bytes.size();
}

std::string read_text(const ReadOnlyFile& file, std::uint64_t offset, std::size_t n) {
    std::vector<std::byte> buf(n);
    auto r = file.read_at(offset, buf);
    // A failed read becomes a text that the comparison then prints, so the callers need no check
    // of their own.
    if (!r) return "<error>";
    return std::string(reinterpret_cast<const char*>(buf.data()), n);
}

TEST(Win32File, ReadsWhileAnotherHandleWritesAndDeletes) {
    testing::TempDir dir;
    const auto path = dir.path() / "growing.xktc";
    // Windows deletes an open file only if every handle on it shares deletion, the writer's
    // included, so the test needs all three flags here.
    Handle writer{open_writer(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)};
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(write_at(writer.h, 0, "first"));

    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file) << file.error().os_code;
    EXPECT_EQ(read_text(*file, 0, 5), "first");

    // The writer goes on while the file is open for the check, and the size follows the handle.
    ASSERT_TRUE(write_at(writer.h, 5, "second"));
    auto size = file->size();
    ASSERT_TRUE(size);
    // 5 bytes from before the open and 6 from after it: a size remembered from the open would
    // still be 5.
    EXPECT_EQ(*size, 11u);
    EXPECT_EQ(read_text(*file, 5, 6), "second");

    // Deleting the file is not blocked by the check either.
    EXPECT_TRUE(::DeleteFileW(path.c_str())) << ::GetLastError();
}

TEST(Win32File, FailsWithTheSystemErrorWhenAWriterSharesNothing) {
    testing::TempDir dir;
    const auto path = dir.path() / "locked.xktc";
    // Sharing nothing makes the system refuse any second open for reading.
    Handle writer{open_writer(path, 0)};
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);

    auto file = ReadOnlyFile::open(path);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, FileError::Kind::os_error);
    EXPECT_EQ(file.error().os_code, ERROR_SHARING_VIOLATION);
}

TEST(Win32File, FailsWithTheSystemErrorForAMissingFile) {
    testing::TempDir dir;
    auto file = ReadOnlyFile::open(dir.path() / "missing.xktc");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, FileError::Kind::os_error);
    // The folder exists and only the file is missing; a missing folder would give a different
    // code.
    EXPECT_EQ(file.error().os_code, ERROR_FILE_NOT_FOUND);
}

// POSIX opens a folder and fails its reads; Windows refuses to open it for reading at all.
TEST(Win32File, FailsToOpenAFolderWithTheSystemError) {
    testing::TempDir dir;
    auto file = ReadOnlyFile::open(dir.path());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, FileError::Kind::os_error);
    // CreateFileW opens a folder only with the flag for backup semantics and otherwise reports
    // that access is denied.
    EXPECT_EQ(file.error().os_code, ERROR_ACCESS_DENIED);
}

TEST(Win32File, MapsTheEndOfTheFile) {
    testing::TempDir dir;
    const auto path = dir.write("ten.bin", "0123456789");
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file);

    struct Case {
        std::string_view name;
        std::uint64_t offset;
        std::size_t n;
        bool ok;
    };
    // The system has its own ways to report these ends, and all of them must come out as
    // end_of_file. Offset 5 with 10 bytes fails although 5 bytes are there, and 1 << 63 is
    // negative as a signed 64-bit offset.
    const Case cases[] = {
        {"whole file", 0, 10, true},
        {"empty read at the end", 10, 0, true},
        {"runs past the end", 5, 10, false},
        {"starts at the end", 10, 1, false},
        {"starts far beyond", std::uint64_t{1} << 40, 1, false},
        {"offset beyond what the system takes", std::uint64_t{1} << 63, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> buf(c.n);
        auto r = file->read_at(c.offset, buf);
        EXPECT_EQ(r.has_value(), c.ok);
        if (!r) {
            EXPECT_EQ(r.error().kind, FileError::Kind::end_of_file);
        }
    }
}

TEST(Win32File, ReadsPastFourGiBInASparseFile) {
    testing::TempDir dir;
    const auto path = dir.path() / "sparse.bin";
    constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;
    {
        // The inner block closes the writer before the file is opened for reading.
        Handle writer{open_writer(path, FILE_SHARE_READ)};
        ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
        // Without the sparse mark NTFS would fill the gap with zeros on disk; where the mark is
        // unknown the file system leaves holes anyway.
        DWORD returned = 0;
        ::DeviceIoControl(writer.h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        // The four bytes start 2 below the 4 GiB mark and end 2 above it, so the read crosses the
        // point where the upper half of the offset changes.
        ASSERT_TRUE(write_at(writer.h, four_gib - 2, "edge"));
        ASSERT_TRUE(write_at(writer.h, four_gib + 100, "far"));
    }
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file);
    auto size = file->size();
    ASSERT_TRUE(size);
    // The last write starts at 100 past the mark and is 3 bytes long, which puts the end at 103.
    EXPECT_EQ(*size, four_gib + 103);
    EXPECT_EQ(read_text(*file, four_gib - 2, 4), "edge");
    EXPECT_EQ(read_text(*file, four_gib + 100, 3), "far");
    // Nothing was written between 2 and 100 past the mark, and such a gap reads as zeros.
    EXPECT_EQ(read_text(*file, four_gib + 50, 2), std::string(2, '\0'));

    std::vector<std::byte> past(4);
    // Bytes 101 to 104 past the mark are wanted and the file ends at 103. An offset cut to 32 bits
    // would read at 101 near the start of the file and succeed.
    auto r = file->read_at(four_gib + 101, past);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FileError::Kind::end_of_file);
}

}  // namespace
}  // namespace kestrix::platform
