#include "gui/window.h"

#include "gui/commands.h"
#include "gui/fit.h"
#include "gui/gtk/asset_scheme.h"
#include "gui/gtk/bridge_script.h"
#include "gui/gtk/check_notification.h"
#include "gui/gtk/drop_target.h"
#include "gui/gtk/event_request.h"
#include "gui/gtk/gtk_desktop.h"
#include "gui/gtk/pending_reply.h"
#include "gui/gtk/window_seam.h"
#include "gui/open_paths.h"
#include "platform/heap_settings.h"
#include "platform/locale.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::gui {

namespace {

constexpr const char* product_name = "Kestrix Guard";
constexpr const char* window_label = "main";
// The window's class on the desktop, which the desktop entry names in StartupWMClass.
constexpr const char* program_name = "kestrix";
// One window per session: a second start hands its paths to it. The desktop entry and the
// MIME package are named for this identifier, as the desktop matches them by it.
constexpr const char* application_id = "org.kestrix.Guard";

struct App {
    WindowSeam seam;
    GtkApplication* application = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<GtkDesktop> desktop;
    std::unique_ptr<Commands> commands;
    // Paths given before the page could take them, in the order they came.
    std::vector<report::Json> pending_opens;
    bool fitted = false;
    bool loaded = false;
    // The page has called the window, so it listens to events: it does both as it starts.
    bool listening = false;
    int exit_code = 0;
};

void fatal(App& app, const std::string& error) {
    std::fprintf(stderr, "error while running %s: %s\n", product_name, error.c_str());
    app.exit_code = 1;
    if (app.window != nullptr) gtk_widget_destroy(GTK_WIDGET(app.window));
}

// Paths reach the page once it listens; those that came earlier wait for it.
void open_in_page(App& app, report::Json event) {
    if (!app.listening || !app.desktop) {
        app.pending_opens.push_back(std::move(event));
        return;
    }
    app.desktop->emit(open_event_name, event);
}

void page_listens(App& app) {
    if (app.listening) return;
    app.listening = true;
    for (auto& open : std::exchange(app.pending_opens, {})) open_in_page(app, std::move(open));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& app = *static_cast<App*>(data);
    std::string text;
    if (jsc_value_is_string(value)) {
        gchar* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    page_listens(app);
    app.commands->dispatch(text, [pending, desktop = app.desktop](CommandResult result) {
        if (!desktop) return pending->answer(result);
        auto shared = std::make_shared<CommandResult>(std::move(result));
        desktop->after_events([pending, shared] { pending->answer(*shared); });
    });
    return TRUE;
}

// The page asks for the events that wait, and asks again once it has taken them.
void on_events_wanted(App& app, WebKitURISchemeRequest* request) {
    auto pending = std::make_shared<EventRequest>(request);
    if (app.desktop) app.desktop->fetch_events([pending](std::string events) { pending->answer(std::move(events)); });
}

void apply_fit(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr) return;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
    if (monitor == nullptr) return;

    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    int inner_width = 0;
    int inner_height = 0;
    gtk_window_get_size(window, &inner_width, &inner_height);

    // GTK 3 measures in logical pixels already; the fit step is stated in physical ones.
    const double scale = gdk_monitor_get_scale_factor(monitor);
    const auto plan = fit_window(FitInput{.work_width = work.width * scale,
                                          .work_height = work.height * scale,
                                          .outer_width = frame.width * scale,
                                          .outer_height = frame.height * scale,
                                          .inner_width = inner_width * scale,
                                          .inner_height = inner_height * scale,
                                          .scale = scale});
    if (!plan) return;

    GdkGeometry hints{};
    hints.min_width = plan->min_width;
    hints.min_height = plan->min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_resize(window, plan->width, plan->height);
    gtk_window_move(window, work.x + (work.width - plan->width) / 2, work.y + (work.height - plan->height) / 2);
    gtk_window_maximize(window);
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (!app.fitted) {
        app.fitted = true;
        apply_fit(GTK_WINDOW(widget));
    }
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // The window shows its own page and nothing else: no navigation away, no new windows.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string own = std::string(asset_origin) + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && std::string_view(uri).starts_with(own))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// alert and confirm become the desktop's own message boxes, modal to the window.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto& app = *static_cast<App*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    if (app.window == nullptr || (type != WEBKIT_SCRIPT_DIALOG_ALERT && !confirm)) return FALSE;

    GtkWidget* box = gtk_message_dialog_new(app.window,
                                            static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                            confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), product_name);
    g_object_ref(box);  // the window may close under it, taking the box along
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    g_object_unref(box);
    if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (event != WEBKIT_LOAD_FINISHED || app.loaded) return;
    app.loaded = true;
    if (app.seam.on_page_loaded) app.seam.on_page_loaded(app.window, view);
}


gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (!app.loaded) fatal(app, std::string("cannot load ") + uri + ": " + error->message);
    return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& app = *static_cast<App*>(data);
    fatal(app, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the page ran out of memory"
                                                                  : "the page's web process ended unexpectedly");
}

// Ctrl+W and Ctrl+Q close the window, whatever in the page has the focus.
gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK) return FALSE;
    const guint key = gdk_keyval_to_lower(event->keyval);
    if (key != GDK_KEY_w && key != GDK_KEY_q) return FALSE;
    gtk_widget_destroy(window);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    // A check that still runs is abandoned; asking it to stop spares the machine the rest.
    if (app.commands) app.commands->cancel().flag->store(true);
    if (app.desktop) app.desktop->detach();
    app.window = nullptr;
    app.view = nullptr;
}

void add_bridge(App& app, WebKitUserContentManager* manager) {
    const std::string handler(bridge_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
    g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                     &app);
    const std::string source(bridge_script());
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

WebKitWebView* make_view(App& app) {
    // Ephemeral: the page keeps nothing on disk between runs, no cache, no storage.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // The page is one local document whose answers are all new: a memory cache of pages and
    // resources would only hold on to what the page has already taken.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_asset_scheme(context, app.seam.asset_prefix.empty() ? KESTRIX_UI_PREFIX : app.seam.asset_prefix,
                          [&app](WebKitURISchemeRequest* request) { on_events_wanted(app, request); });

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    add_bridge(app, webkit_web_view_get_user_content_manager(view));

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &app);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &app);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &app);
    accept_drops(view, [&app](std::string_view event, const report::Json& payload) {
        if (event == open_event_name) {
            open_in_page(app, payload);
            if (app.window != nullptr) gtk_window_present(app.window);
        } else if (app.desktop) {
            app.desktop->emit(event, payload);
        }
    });
    return view;
}

GtkWindow* make_window(App& app) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, product_name);
    gtk_window_set_role(window, window_label);
    gtk_widget_set_name(GTK_WIDGET(window), window_label);
    gtk_window_set_default_size(window, window_width, window_height);
    GdkGeometry hints{};
    hints.min_width = window_min_width;
    hints.min_height = window_min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), &app);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &app);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    return window;
}

void on_startup(GApplication*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    app.window = make_window(app);
    gtk_application_add_window(app.application, app.window);
    app.view = make_view(app);
    gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));

    app.desktop = std::make_shared<GtkDesktop>(app.window, app.view);
    std::shared_ptr<Desktop> desktop = app.desktop;
    if (app.seam.wrap_desktop) desktop = app.seam.wrap_desktop(desktop);
    ScanDriver scan = real_scan_driver();
    if (app.seam.wrap_scan) scan = app.seam.wrap_scan(std::move(scan));
    scan = notifying_driver(std::move(scan), G_APPLICATION(app.application), app.window);
    app.commands = std::make_unique<Commands>(
        desktop, Services{.scan = std::move(scan), .list_separator = platform::user_list_separator});

    const std::string page = std::string(asset_origin) + "/index.html";
    webkit_web_view_load_uri(app.view, page.c_str());
    gtk_widget_show_all(GTK_WIDGET(app.window));
}

void on_activate(GApplication*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (app.window != nullptr) gtk_window_present(app.window);
}

// Files from a second start or the desktop's "Open With"; the page checks them in this order.
void on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    std::vector<std::filesystem::path> paths;
    bool local = true;
    for (gint i = 0; i < count; ++i) {
        gchar* path = g_file_get_path(files[i]);
        if (path == nullptr) local = false;
        else paths.emplace_back(path);
        g_free(path);
    }
    open_in_page(app, local ? open_event(paths) : refused_event(not_local_text));
    if (app.window != nullptr) gtk_window_present(app.window);
}

/// GApplication's own argument list for `paths`: absolute, as the window that takes them may
/// run in another folder, and after "--", so that none is read as an option. An absolute path
/// is never taken for a URI.
std::vector<std::string> application_arguments(std::span<const std::string> paths) {
    std::vector<std::string> args{program_name};
    if (paths.empty()) return args;
    args.emplace_back("--");
    for (const auto& text : paths) {
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(text), ec);
        args.push_back(ec ? text : path.string());
    }
    return args;
}

}  // namespace

int run_window(const WindowSeam& seam, std::span<const std::string> paths) {
    g_set_prgname(program_name);
    g_set_application_name(product_name);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "error while running %s: cannot open the display\n", product_name);
        return 1;
    }
    // The window checks large folders one after another, each with large blocks of its own.
    platform::prepare_heap_for(platform::HeapWork::long_lived);

    App app;
    app.seam = seam;
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                      (seam.unique ? 0 : G_APPLICATION_NON_UNIQUE));
    app.application = gtk_application_new(application_id, flags);
    GApplication* application = G_APPLICATION(app.application);
    g_signal_connect(application, "startup", G_CALLBACK(on_startup), &app);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &app);
    g_signal_connect(application, "open", G_CALLBACK(on_open), &app);

    // The first start becomes the window; a later one hands its paths over and ends here.
    auto args = application_arguments(paths);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = g_application_run(application, static_cast<int>(args.size()), argv.data());
    if (app.exit_code == 0) app.exit_code = status;
    // The closed window asked every check to stop, and a check stops within moments; leaving
    // before it has would pull the program's statics from under it.
    if (app.desktop) (void)app.desktop->wait_for_workers(std::chrono::seconds(2));
    g_object_unref(app.application);
    return app.exit_code;
}

int run_window(const WindowSeam& seam) { return run_window(seam, {}); }

int run_window(const std::vector<std::string>& paths) {
    WindowSeam seam;
    seam.unique = true;
    return run_window(seam, paths);
}

}  // namespace kestrix::gui
