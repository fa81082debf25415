/*
 * Provides the desktop services of the GTK window: tasks posted to the main loop, blocking work on
 * threads, events for the page, and dialogs. Events pass through one EventPipe, from which the
 * page fetches them. After detach the window and view are null, so events are dropped and pickers
 * answer as if cancelled, while posting and running work go on.
 */
#include "gui/gtk/gtk_desktop.h"

#include "gui/gtk/dialogs.h"
#include "gui/gtk/file_manager.h"
#include "platform/memory_advice.h"

#include <thread>

namespace kestrix::gui {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
    (*static_cast<Task*>(data))();
    // Keeps the task from being run again; the destroy function given with it then frees it.
    return G_SOURCE_REMOVE;
}

}  // namespace

// GLib runs the task at once, before this returns, when the calling thread already owns the main
// context. Callers on the UI thread must not count on a delay or hold a lock the task needs.
void post_to_main_loop(Task task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)),
                               [](gpointer data) { delete static_cast<Task*>(data); });
}

GtkDesktop::GtkDesktop(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

void GtkDesktop::detach() {
    window_ = nullptr;
    view_ = nullptr;
    events_.close();
}

void GtkDesktop::post(Task task) { post_to_main_loop(std::move(task)); }

void GtkDesktop::run_blocking(Task work) {
    {
        // Counted before the thread exists, so that wait_for_workers cannot see zero while a
        // worker is about to start. The thread shares ownership of workers_, which may thus
        // outlive this object.
        std::lock_guard lock(workers_->mutex);
        ++workers_->running;
    }
    // Nobody joins it: closing the window abandons a running check.
    std::thread([workers = workers_, work = std::move(work)]() mutable {
        work();
        work = nullptr;  // what it held goes before the window is told it has ended
        std::lock_guard lock(workers->mutex);
        --workers->running;
        workers->ended.notify_all();
    }).detach();
}

bool GtkDesktop::wait_for_workers(std::chrono::milliseconds limit) {
    std::unique_lock lock(workers_->mutex);
    // Returns at once when nothing runs, and false when the limit passes first. It blocks the
    // calling thread, so tasks posted to that thread's loop wait meanwhile.
    return workers_->ended.wait_for(lock, limit, [this] { return workers_->running == 0; });
}

void GtkDesktop::emit(std::string_view event, const report::Json& payload) {
    // Compact JSON on one line. Bytes that are not valid UTF-8, as file names may contain, are
    // replaced instead of making dump throw.
    emit_text(event, payload.dump(-1, ' ', false, report::Json::error_handler_t::replace));
}

void GtkDesktop::emit_text(std::string_view event, std::string payload) {
    if (view_ == nullptr) return;
    events_.push(event, payload);
}

void GtkDesktop::emit_packed(std::string_view event, std::string payload, std::string records) {
    if (view_ == nullptr) return;
    events_.push(event, payload, std::move(records));
}

void GtkDesktop::fetch_events(EventPipe::Answer answer) {
    // The answer is let go uncalled; the EventRequest that window.cpp puts in it then fails the
    // page's request as it is destroyed.
    if (view_ == nullptr) return;
    events_.fetch(std::move(answer));
}

void GtkDesktop::after_events(std::function<void()> task) { events_.after_queued(std::move(task)); }

void GtkDesktop::release_memory() { platform::return_free_memory(); }

void GtkDesktop::pick_folder(const std::optional<std::filesystem::path>& start, PathAnswer answer) {
    // Answered like a cancelled dialog, so that the caller is not left waiting.
    if (window_ == nullptr) return answer(std::nullopt);
    show_folder_dialog(window_, start, std::move(answer));
}

void GtkDesktop::pick_file(const std::optional<std::filesystem::path>& start, PathAnswer answer) {
    if (window_ == nullptr) return answer(std::nullopt);
    show_open_dialog(window_, start, std::move(answer));
}

void GtkDesktop::pick_save(const std::optional<std::filesystem::path>& start, SaveAnswer answer) {
    if (window_ == nullptr) return answer(std::optional<std::filesystem::path>{});
    show_save_dialog(window_, start, std::move(answer));
}

// Needs no window, so it also works after detach.
void GtkDesktop::show_item(const std::filesystem::path& target, ShowAnswer answer) {
    show_in_file_manager(target, std::move(answer));
}

}  // namespace kestrix::gui
