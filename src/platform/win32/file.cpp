/*
 * Reads files at explicit offsets on Windows and turns system failures into FileError values. A
 * ReadOnlyFile owns one handle, with closed_handle standing for none: open fills it, a move passes
 * it on, and close or the destructor releases it. The read path loops over NtReadFile until the
 * buffer is full and sorts a failed status into end of file or a system error. A FolderHandle
 * holds no system handle here, only a prefix that open_in joins with a name.
 */
#include "platform/file.h"

#include "text/utf16.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <string>
#include <cstdint>
#include <utility>

// Not declared by the SDK headers outside the driver kit; exported by ntdll.
extern "C" NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
                                     PIO_STATUS_BLOCK io_status, PVOID buffer, ULONG length,
                                     PLARGE_INTEGER byte_offset, PULONG key);

namespace kestrix::platform {

namespace {

const std::intptr_t closed_handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

constexpr NTSTATUS status_pending = 0x00000103;
constexpr NTSTATUS status_end_of_file = static_cast<NTSTATUS>(0xC0000011);

// One request carries a 32-bit length.
constexpr std::size_t largest_request = 0xFFFF'FFFF;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

FileError os_error(DWORD code) { return FileError{FileError::Kind::os_error, static_cast<int>(code)}; }

// Some failures only say "end of file" once mapped to a system error code.
FileError read_error(NTSTATUS status) {
    if (status == status_end_of_file) return FileError{FileError::Kind::end_of_file};
    const ULONG code = ::RtlNtStatusToDosError(status);
    if (code == ERROR_HANDLE_EOF) return FileError{FileError::Kind::end_of_file};
    return os_error(code);
}

}  // namespace

std::string system_message(int os_code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through this argument, hence the cast of a pointer to a pointer; LocalFree must release it.
    const DWORD len = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(os_code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code without a message still gives readable text, such as "system error 12345".
    if (len == 0 || buffer == nullptr) return "system error " + std::to_string(os_code);
    std::u16string_view message(reinterpret_cast<const char16_t*>(buffer), len);
    // The system's messages end in a full stop and a line break.
    while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u'.' ||
                                message.back() == u' '))
        message.remove_suffix(1);
    // The view points into the system's buffer, so the text must be converted before LocalFree.
    std::string out = text::utf16_to_utf8(message);
    ::LocalFree(buffer);
    return out;
}

std::expected<ReadOnlyFile, FileError> ReadOnlyFile::open(const std::filesystem::path& path) {
    // Others may go on writing, renaming or deleting the file while it is checked.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(os_error(::GetLastError()));
    return ReadOnlyFile(reinterpret_cast<std::intptr_t>(h));
}

std::expected<ReadOnlyFile, FileError> ReadOnlyFile::open_in(const FolderHandle& folder,
                                                             const std::filesystem::path::value_type* name) {
    // Windows has no opening relative to a folder handle for ordinary programs; the path is joined.
    std::filesystem::path::string_type path = folder.prefix_;
    // Plain concatenation adds no separator, so the prefix must bring its own: "C:\data\" and
    // "a.txt" give "C:\data\a.txt".
    path += name;
    return open(std::filesystem::path(std::move(path)));
}

std::expected<FolderHandle, FileError> FolderHandle::open(const std::filesystem::path::string_type& folder) {
    FolderHandle handle;
    // Nothing is opened or checked here; a missing folder shows only once open_in fails.
    handle.prefix_ = folder;
    return handle;
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept = default;
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept = default;
FolderHandle::~FolderHandle() = default;
void FolderHandle::close() noexcept {}

// The source is left with closed_handle, so its destructor does not close the handle that moved
// here.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(std::exchange(other.handle_, closed_handle)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this test a self-move would close the very handle it should keep.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, closed_handle);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

void ReadOnlyFile::close() noexcept {
    if (handle_ != closed_handle) ::CloseHandle(as_handle(handle_));
    // Lets close run again, as the destructor does after an explicit call, without closing the
    // handle twice.
    handle_ = closed_handle;
}

std::expected<std::uint64_t, FileError> ReadOnlyFile::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(as_handle(handle_), &size)) return std::unexpected(os_error(::GetLastError()));
    if (size.QuadPart < 0) return std::unexpected(os_error(ERROR_INVALID_DATA));
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<OpenFileDetails, FileError> ReadOnlyFile::details() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(as_handle(handle_), &info)) return std::unexpected(os_error(::GetLastError()));
    // A handle can also lead to a pipe or a console, so the attributes alone do not make a regular
    // file.
    const bool regular = ::GetFileType(as_handle(handle_)) == FILE_TYPE_DISK &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32; high 1
    // and low 5 give 4294967301.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return OpenFileDetails{.regular = regular, .size = size};
}

// Succeeds only once the whole buffer is filled. A file that ends sooner gives end_of_file, though
// earlier rounds may have written part of the buffer. An empty buffer succeeds without a system
// call.
std::expected<void, FileError> ReadOnlyFile::read_at(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t at = offset + done;
        // The first test catches a sum that wrapped round, the second an offset too large for the
        // signed LARGE_INTEGER; no file reaches that far, so both count as its end.
        if (at < offset || at > static_cast<std::uint64_t>(INT64_MAX))
            return std::unexpected(FileError{FileError::Kind::end_of_file});
        // A 5 GiB buffer asks for 4294967295 bytes first and, if all arrive, for the remaining
        // 1073741825 next.
        const auto want = static_cast<ULONG>(std::min(buffer.size() - done, largest_request));
        // An explicit offset on a synchronous handle: the file position is neither used nor moved.
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(at);
        IO_STATUS_BLOCK io{};
        NTSTATUS status = ::NtReadFile(as_handle(handle_), nullptr, nullptr, nullptr, &io, buffer.data() + done, want,
                                       &position, nullptr);
        // NT_SUCCESS would accept the pending status too, so the wait must come first; the final
        // result is then in io.
        if (status == status_pending) {
            if (::WaitForSingleObject(as_handle(handle_), INFINITE) != WAIT_OBJECT_0)
                return std::unexpected(os_error(::GetLastError()));
            status = io.Status;
        }
        if (!NT_SUCCESS(status)) return std::unexpected(read_error(status));
        // A success that brings no bytes would otherwise repeat the same request for ever.
        if (io.Information == 0) return std::unexpected(FileError{FileError::Kind::end_of_file});
        // The cap at want keeps done within the buffer, so the subtraction above cannot wrap.
        done += std::min<std::size_t>(io.Information, want);
    }
    return {};
}

}  // namespace kestrix::platform
