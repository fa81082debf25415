#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrix::platform {

/// One of our strings that names a file (the bytes on POSIX; on Windows UTF-16 carried as by
/// text::bytes_from_wide) as the path that opens that very file.
[[nodiscard]] std::filesystem::path path_from_string(std::string_view s);

/// The inverse of `path_from_string`: nothing is lost, invalid names included.
[[nodiscard]] std::string string_from_path(const std::filesystem::path& path);

/// A path or name as text to show: invalid UTF-8 (POSIX) or an unpaired surrogate (Windows)
/// becomes U+FFFD.
[[nodiscard]] std::string display_text(const std::filesystem::path& path);

/// The path made absolute against the working folder, "." and ".." resolved by name, as the
/// system's own full-path function does it (GetFullPathNameW on Windows). The file need not exist.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> full_path(const std::filesystem::path& path);

/// The final, absolute form of an existing file or folder, links resolved.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> canonical_path(
    const std::filesystem::path& path);

}  // namespace kestrix::platform
