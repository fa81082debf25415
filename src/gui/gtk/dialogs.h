#pragma once

#include "gui/desktop.h"

#include <gtk/gtk.h>

namespace kestrix::gui {

// Native dialogs, modal to `parent`; each answers once, when the user closes it.
void show_folder_dialog(GtkWindow* parent, const std::optional<std::filesystem::path>& start, PathAnswer answer);
void show_open_dialog(GtkWindow* parent, const std::optional<std::filesystem::path>& start, PathAnswer answer);
void show_save_dialog(GtkWindow* parent, const std::optional<std::filesystem::path>& start, SaveAnswer answer);

}  // namespace kestrix::gui
