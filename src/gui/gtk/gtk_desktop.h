#pragma once

#include "gui/desktop.h"

#include <atomic>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestrix::gui {

/// Runs `task` on the GTK main loop; safe from any thread.
void post_to_main_loop(std::function<void()> task);

/// The desktop as the GTK window provides it. Workers may hold it after the window is gone:
/// posting still works then, and events go nowhere.
class GtkDesktop final : public Desktop {
public:
    GtkDesktop(GtkWindow* window, WebKitWebView* view);

    /// The window is going away; from now on nothing touches it.
    void detach();

    void post(std::function<void()> task) override;
    void run_blocking(std::function<void()> work) override;
    void emit(std::string_view event, const report::Json& payload) override;
    void pick_folder(const std::optional<std::filesystem::path>& start, PathAnswer answer) override;
    void pick_file(const std::optional<std::filesystem::path>& start, PathAnswer answer) override;
    void pick_save(const std::optional<std::filesystem::path>& start, SaveAnswer answer) override;
    void show_item(const std::filesystem::path& target, ShowAnswer answer) override;

private:
    // Only read and written on the UI thread.
    GtkWindow* window_;
    WebKitWebView* view_;
};

}  // namespace kestrix::gui
