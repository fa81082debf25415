#include "gui/gtk/gtk_desktop.h"

#include "gui/gtk/bridge_script.h"
#include "gui/gtk/dialogs.h"
#include "gui/gtk/file_manager.h"
#include "platform/memory_advice.h"

#include <thread>

namespace kestrix::gui {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

// The page's answer to an event is nothing; it is taken so that WebKit can let go of the call.
void on_event_sent(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value != nullptr) g_object_unref(value);
}

}  // namespace

void post_to_main_loop(Task task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)),
                               [](gpointer data) { delete static_cast<Task*>(data); });
}

GtkDesktop::GtkDesktop(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

void GtkDesktop::detach() {
    window_ = nullptr;
    view_ = nullptr;
}

void GtkDesktop::post(Task task) { post_to_main_loop(std::move(task)); }

void GtkDesktop::run_blocking(Task work) {
    {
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
    return workers_->ended.wait_for(lock, limit, [this] { return workers_->running == 0; });
}

void GtkDesktop::emit(std::string_view event, const report::Json& payload) {
    if (view_ == nullptr) return;
    // The script is the same for every event and the payload goes in as an argument, a JSON
    // text that the page parses. A script of its own per event would be kept, source and
    // code, by the page's script cache, and as code an object literal of thousands of rows
    // costs many times what parsing the same text does.
    static const std::string script = "window." + std::string(event_hook) + "(event, JSON.parse(payload));";
    const std::string name(event);
    const std::string text = payload.dump(-1, ' ', false, report::Json::error_handler_t::replace);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "event", "s", name.c_str());
    g_variant_dict_insert(&args, "payload", "s", text.c_str());
    webkit_web_view_call_async_javascript_function(view_, script.c_str(), static_cast<gssize>(script.size()),
                                                   g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                   on_event_sent, nullptr);
}

void GtkDesktop::release_memory() { platform::return_free_memory(); }

void GtkDesktop::pick_folder(const std::optional<std::filesystem::path>& start, PathAnswer answer) {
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

void GtkDesktop::show_item(const std::filesystem::path& target, ShowAnswer answer) {
    show_in_file_manager(target, std::move(answer));
}

}  // namespace kestrix::gui
