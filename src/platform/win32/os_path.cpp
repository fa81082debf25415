#include "platform/os_path.h"

#include "text/utf16.h"

#include <windows.h>

#include <utility>

namespace kestrix::platform {

namespace {

std::u16string_view as_utf16(const std::wstring& s) { return {reinterpret_cast<const char16_t*>(s.data()), s.size()}; }

std::wstring as_wide(const std::u16string& s) { return {reinterpret_cast<const wchar_t*>(s.data()), s.size()}; }

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// A Windows call that fills a caller's buffer and answers with the size it needs when that is too small.
template <typename Call>
std::expected<std::wstring, std::error_code> grow_and_call(Call call) {
    std::wstring out(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD got = call(out.data(), static_cast<DWORD>(out.size()));
        if (got == 0) return std::unexpected(last_error());
        if (got < out.size()) {
            out.resize(got);
            return out;
        }
        out.assign(got, L'\0');  // the size asked for includes the terminator
    }
    return std::unexpected(std::make_error_code(std::errc::filename_too_long));
}

// GetFinalPathNameByHandleW names the file in the long form; users typed, and expect, the usual one.
std::wstring without_long_prefix(std::wstring path) {
    const std::wstring unc_prefix = L"\\\\?\\UNC\\";
    const std::wstring long_prefix = L"\\\\?\\";
    if (path.compare(0, unc_prefix.size(), unc_prefix) == 0) return L"\\\\" + path.substr(unc_prefix.size());
    if (path.compare(0, long_prefix.size(), long_prefix) == 0) return path.substr(long_prefix.size());
    return path;
}

}  // namespace

std::filesystem::path path_from_string(std::string_view s) {
    return std::filesystem::path(as_wide(text::wide_from_bytes(s)));
}

std::string string_from_path(const std::filesystem::path& path) { return text::bytes_from_wide(as_utf16(path.native())); }

std::string display_text(const std::filesystem::path& path) { return text::utf16_to_utf8(as_utf16(path.native())); }

std::expected<std::filesystem::path, std::error_code> full_path(const std::filesystem::path& path) {
    if (path.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    const std::wstring& in = path.native();
    auto full = grow_and_call([&](wchar_t* buf, DWORD len) { return ::GetFullPathNameW(in.c_str(), len, buf, nullptr); });
    if (!full) return std::unexpected(full.error());
    return std::filesystem::path(std::move(*full));
}

std::expected<std::filesystem::path, std::error_code> canonical_path(const std::filesystem::path& path) {
    // No access rights are needed to ask a handle for its name; backup semantics let folders open.
    HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    auto final_name = grow_and_call([&](wchar_t* buf, DWORD len) {
        return ::GetFinalPathNameByHandleW(h, buf, len, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    ::CloseHandle(h);
    if (!final_name) return std::unexpected(final_name.error());
    return std::filesystem::path(without_long_prefix(std::move(*final_name)));
}

}  // namespace kestrix::platform
