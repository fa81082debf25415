/*
 * Builds one JSON shape for both outcomes: accepted paths with a null `refused`, or no items and a
 * reason.
 */
#include "gui/open_paths.h"

#include "scan/path_text.h"

#include <system_error>

namespace kestrix::gui {

report::Json open_event(std::span<const std::filesystem::path> paths) {
    report::Json items = report::Json::array();
    for (const auto& path : paths) {
        std::error_code ec;
        // With `ec`, a failed lookup yields false instead of throwing, so the remaining paths
        // still go out.
        const bool folder = std::filesystem::is_directory(path, ec);
        items.push_back({{"path", scan::path_text(path)}, {"folder", folder}});
    }
    return {{"items", std::move(items)}, {"refused", nullptr}};
}

report::Json refused_event(std::string_view why) {
    return {{"items", report::Json::array()}, {"refused", std::string(why)}};
}

}  // namespace kestrix::gui
