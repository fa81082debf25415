#pragma once

#include "gui/scan_task.h"

#include <gtk/gtk.h>

namespace kestrix::gui {

/// The scan driver, with a desktop notification when a check of `notice_after` or more ends
/// while `window` (read on the UI thread, null once closed) does not have the focus. Clicking
/// the notification activates `application`, which raises the window.
[[nodiscard]] ScanDriver notifying_driver(ScanDriver driver, GApplication* application, GtkWindow* const& window);

}  // namespace kestrix::gui
