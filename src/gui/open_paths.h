#pragma once

#include "report/json.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace kestrix::gui {

/// The page's event for paths that come from outside the page: a start on paths, a second
/// start, the file manager's "Open With", a drop.
inline constexpr std::string_view open_event_name = "open-paths";

/// The text for a drop or an open of something that is no file or folder of this computer.
inline constexpr std::string_view not_local_text = "Only files and folders on this computer can be checked.";

/// The text for a drop whose source did not hand its items over.
inline constexpr std::string_view unreadable_drop_text = "The dropped items could not be read; try again.";

/// {"items": [{"path": text, "folder": bool}...], "refused": null}, in the given order. A path
/// that names no folder (also one that does not exist) goes as a file: the check says what is wrong.
[[nodiscard]] report::Json open_event(std::span<const std::filesystem::path> paths);

/// {"items": [], "refused": why}: nothing is checked, the page says why.
[[nodiscard]] report::Json refused_event(std::string_view why);

}  // namespace kestrix::gui
