#include "gui/start_folder.h"

#include "scan/path_text.h"

#include <system_error>

namespace kestrix::gui {

namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

std::string_view trim(std::string_view text, std::string_view chars) {
    const auto first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> start_folder(std::string_view start) {
    // Explorer's "Copy as path" wraps paths in quotes, and people paste them with blanks.
    const std::string_view text = trim(trim(trim(start, blanks), "\""), blanks);
    if (text.empty()) return std::nullopt;

    const std::filesystem::path path = scan::os_path(text);
    if (is_folder(path)) return path;
    // "/data/gone/" has the parent "/data", not "/data/gone" without its separator.
    const std::filesystem::path named = path.has_filename() ? path : path.parent_path();
    const std::filesystem::path parent = named.parent_path();
    if (!parent.empty() && is_folder(parent)) return parent;
    return std::nullopt;
}

}  // namespace kestrix::gui
