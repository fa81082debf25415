#pragma once

#include "gui/desktop.h"

#include <filesystem>

namespace kestrix::gui {

/// Asks the desktop's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to
/// show `target` selected in its folder; when none answers, opens the containing folder with
/// the default application for it. No shell and no command line is made from the path.
void show_in_file_manager(const std::filesystem::path& target, ShowAnswer answer);

}  // namespace kestrix::gui
