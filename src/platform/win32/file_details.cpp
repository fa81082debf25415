/*
 * Looks up a path's kind and size through std::filesystem, following links; a missing path or a
 * failed query gives nullopt.
 */
#include "platform/file_details.h"

namespace kestrix::platform {

std::optional<FileDetails> file_details(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return std::nullopt;
    // Folders and devices exist but are not asked for a size.
    if (!std::filesystem::is_regular_file(status)) return FileDetails{};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return FileDetails{.regular = true, .size = size};
}

}  // namespace kestrix::platform
