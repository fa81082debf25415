#pragma once

#include "report/request.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::gui {

/// The file or folder a row stands for: `file` below the checked folder, or below the folder
/// of a checked file; "." is that folder itself. Fails with "Not found: <path>" when it is gone,
/// and with "Cannot show <path>: the path contains a quote" for a name no file manager call
/// on the other platform could pass safely.
[[nodiscard]] std::expected<std::filesystem::path, std::string> show_target(const report::Request& request,
                                                                             std::string_view file);

/// "Cannot show <path>: <reason>"
[[nodiscard]] std::string cannot_show(const std::filesystem::path& target, std::string_view reason);

}  // namespace kestrix::gui
