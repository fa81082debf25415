#pragma once

#include "report/json.h"

#include <chrono>

#include <gtk/gtk.h>

namespace kestrix::gui {

/// Sends the desktop notification of a `scan` result that took `ran`, when `check_notice` says
/// one is due for it and `window`'s focus. Clicking it activates `application`, which raises
/// the window.
void notify_when_unseen(GApplication* application, GtkWindow* window, const report::Json& result,
                        std::chrono::nanoseconds ran);

}  // namespace kestrix::gui
