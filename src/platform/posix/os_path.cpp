/*
 * Converts between paths and strings on POSIX, where a path is plain bytes, so both directions
 * keep them unchanged, and makes paths absolute.
 */
#include "platform/os_path.h"

#include "text/utf8.h"

namespace kestrix::platform {

std::filesystem::path path_from_string(std::string_view s) { return std::filesystem::path(std::string(s)); }

std::string string_from_path(const std::filesystem::path& path) { return path.native(); }

std::string display_text(const std::filesystem::path& path) { return text::decode_lossy(path.native()); }

std::expected<std::filesystem::path, std::error_code> full_path(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::unexpected(ec);
    // Works on the text alone: "/a/../b" becomes "/b" even if nothing exists there, and links stay
    // unresolved.
    return absolute.lexically_normal();
}

std::expected<std::filesystem::path, std::error_code> canonical_path(const std::filesystem::path& path) {
    std::error_code ec;
    // Resolves links, so unlike full_path it fails on a missing path.
    auto canonical = std::filesystem::canonical(path, ec);
    if (ec) return std::unexpected(ec);
    return canonical;
}

}  // namespace kestrix::platform
