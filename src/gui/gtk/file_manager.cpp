/*
 * Shows an item in the file manager through a chain of asynchronous steps: show_in_file_manager
 * prepares the path and its URI, on_bus sends the D-Bus call, and on_shown takes the reply. A
 * failure in either callback leads to open_containing_folder instead. One ShowCall travels along
 * the chain, and each path through it ends in a single call of the answer.
 */
#include "gui/gtk/file_manager.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <system_error>

namespace kestrix::gui {

namespace {

// How long the file manager may take to reply before on_shown gets an error and the folder is
// opened instead.
constexpr int show_timeout_ms = 10'000;

// Has one owner at a time: a unique_ptr inside a function, or the pending GLib call as its user
// data. Each callback takes it back first, so every return frees it.
struct ShowCall {
    std::filesystem::path target;
    std::string uri;
    ShowAnswer answer;
};

// Takes ownership of the error, copying its text before freeing it.
std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

void open_containing_folder(std::unique_ptr<ShowCall> call) {
    // For "/data/a.gsd" this is "/data"; the root is its own parent and stays "/".
    const std::filesystem::path folder = call->target.parent_path().empty() ? call->target : call->target.parent_path();
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri == nullptr) return call->answer(std::unexpected(take_message(error)));
    const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (!launched) return call->answer(std::unexpected(take_message(error)));
    call->answer({});
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ShowCall> call(static_cast<ShowCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        // This error is not reported, as the fallback gives an answer of its own.
        g_error_free(error);
        return open_containing_folder(std::move(call));
    }
    g_variant_unref(reply);
    call->answer({});
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ShowCall> call(static_cast<ShowCall*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        g_error_free(error);
        return open_containing_folder(std::move(call));
    }
    const char* uris[] = {call->uri.c_str(), nullptr};
    // The URIs are copied into the variant, whose floating reference the call below consumes.
    GVariant* args = g_variant_new("(^ass)", uris, "");
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           show_timeout_ms, nullptr, on_shown, call.release());
    // The pending call holds its own reference to the connection.
    g_object_unref(bus);
}

}  // namespace

void show_in_file_manager(const std::filesystem::path& target, ShowAnswer answer) {
    std::error_code ec;
    // Purely textual, so symbolic links stay as they are: "/data/x/../a" becomes "/data/a". A
    // failed absolute is caught on the next line.
    std::filesystem::path absolute = std::filesystem::absolute(target, ec).lexically_normal();
    if (ec) return answer(std::unexpected(ec.message()));
    // "/data/." normalises to "/data/": the folder itself, to be selected in its parent.
    if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();

    GError* error = nullptr;
    // Needs an absolute path, and escapes what a URI cannot hold, such as a space as %20.
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
    if (uri == nullptr) return answer(std::unexpected(take_message(error)));
    auto call = std::make_unique<ShowCall>(ShowCall{.target = absolute, .uri = uri, .answer = std::move(answer)});
    g_free(uri);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, call.release());
}

}  // namespace kestrix::gui
