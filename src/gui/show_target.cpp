/*
 * Turns the file text of a row back into a path, and hands it out only when something exists there
 * and its text holds no double quote. In folder mode the text is taken below the requested path
 * itself, otherwise below that path's parent.
 */
#include "gui/show_target.h"

#include "scan/path_text.h"

#include <system_error>

namespace kestrix::gui {

namespace {

std::filesystem::path base_folder(const report::Request& request) {
    const std::filesystem::path path = scan::os_path(request.path);
    return request.mode == report::Mode::folder ? path : path.parent_path();
}

}  // namespace

std::string cannot_show(const std::filesystem::path& target, std::string_view reason) {
    return "Cannot show " + scan::path_text(target) + ": " + std::string(reason);
}

std::expected<std::filesystem::path, std::string> show_target(const report::Request& request,
                                                              std::string_view file) {
    const std::filesystem::path base = base_folder(request);
    const std::filesystem::path target = file == "." ? base : base / scan::os_path(file);

    std::error_code ec;
    // Looks at a link itself, so a link whose goal is gone still counts as present.
    const auto status = std::filesystem::symlink_status(target, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return std::unexpected("Not found: " + scan::path_text(target));
    if (scan::path_text(target).find('"') != std::string::npos)
        return std::unexpected(cannot_show(target, "the path contains a quote"));
    return target;
}

}  // namespace kestrix::gui
