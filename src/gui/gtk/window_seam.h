#pragma once

#include "gui/desktop.h"
#include "gui/scan_task.h"

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestrix::gui {

/// What a test of the real window may change; the program itself runs with the defaults and
/// takes none of them from outside.
struct WindowSeam {
    /// GResource prefix of the page; empty for the embedded page.
    std::string asset_prefix;
    /// Wraps the window's desktop, e.g. to answer dialogs that nobody can click.
    std::function<std::shared_ptr<Desktop>(std::shared_ptr<Desktop>)> wrap_desktop;
    /// Wraps the scan driver, e.g. to watch which files start after a cancel.
    std::function<ScanDriver(ScanDriver)> wrap_scan;
    /// Called once, when the page has loaded.
    std::function<void(GtkWindow*, WebKitWebView*)> on_page_loaded;
};

[[nodiscard]] int run_window(const WindowSeam& seam);

}  // namespace kestrix::gui
