#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::scan {

/// The separator of displayed paths: the platform's own, so that users see paths as their
/// file manager shows them.
#ifdef _WIN32
inline constexpr char display_separator = '\\';
#else
inline constexpr char display_separator = '/';
#endif

/// A path as the user typed it (one of our path strings) as the path that opens it.
[[nodiscard]] std::filesystem::path os_path(std::string_view typed);

/// A path or name as text: names that are not valid UTF-8 show U+FFFD, nothing is lost
/// for opening since the path itself keeps the real bytes.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

/// `parent` + separator + `name`, or `name` alone when `parent` is empty.
[[nodiscard]] std::string join_display(std::string_view parent, std::string_view name);

}  // namespace kestrix::scan
