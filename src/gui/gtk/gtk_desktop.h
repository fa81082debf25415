#pragma once

#include "gui/desktop.h"
#include "gui/event_pipe.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

    /// Gives workers that were told to stop up to `limit` to end, so that the process does not
    /// tear down what a check still uses; answers whether all have ended.
    bool wait_for_workers(std::chrono::milliseconds limit);

    void post(std::function<void()> task) override;
    void run_blocking(std::function<void()> work) override;
    void emit(std::string_view event, const report::Json& payload) override;
    void emit_text(std::string_view event, std::string payload) override;
    void emit_packed(std::string_view event, std::string payload, std::string records) override;

    /// The page asks for the events that wait (see EventPipe).
    void fetch_events(EventPipe::Answer answer);
    /// Runs `task` once the events emitted so far have gone to the page.
    void after_events(std::function<void()> task);
    void pick_folder(const std::optional<std::filesystem::path>& start, PathAnswer answer) override;
    void pick_file(const std::optional<std::filesystem::path>& start, PathAnswer answer) override;
    void pick_save(const std::optional<std::filesystem::path>& start, SaveAnswer answer) override;
    void show_item(const std::filesystem::path& target, ShowAnswer answer) override;
    void release_memory() override;

private:
    struct Workers {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };
    std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();

    // Only read and written on the UI thread.
    GtkWindow* window_;
    WebKitWebView* view_;
    EventPipe events_;
};

}  // namespace kestrix::gui
