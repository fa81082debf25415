#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrix::gui {

/// Where a dialog opens for the page's `start` text: the folder it names, or the parent of
/// what it names; nothing leaves the choice to the platform.
[[nodiscard]] std::optional<std::filesystem::path> start_folder(std::string_view start);

}  // namespace kestrix::gui
