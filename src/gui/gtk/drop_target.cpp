#include "gui/gtk/drop_target.h"

#include "gui/open_paths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::gui {

namespace {

struct DropTarget {
    PageEvent send;
    bool hovering = false;
    bool dropping = false;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uris(GdkDragContext* context) {
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
    return false;
}

/// The local paths of a URI list, or nothing when one of them is no file of this computer
/// (a web link, a file on another host).
std::optional<std::vector<std::filesystem::path>> local_paths(gchar** uris) {
    std::vector<std::filesystem::path> paths;
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        gchar* host = nullptr;
        gchar* file = g_filename_from_uri(*uri, &host, nullptr);
        const bool local = file != nullptr && (host == nullptr || std::string_view(host) == "localhost");
        if (local) paths.emplace_back(file);
        g_free(file);
        g_free(host);
        if (!local) return std::nullopt;
    }
    if (paths.empty()) return std::nullopt;
    return paths;
}

void set_hovering(DropTarget& target, bool over, bool files) {
    if (target.hovering == over) return;
    target.hovering = over;
    target.send(drop_hover_event_name, report::Json{{"over", over}, {"files", files}});
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    // Every drag may land, so that a refused one is told why rather than ignored.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    set_hovering(target, true, offers_uris(context));
    return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    set_hovering(*static_cast<DropTarget*>(data), false, false);
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    set_hovering(target, false, false);
    if (!offers_uris(context)) {
        target.send(open_event_name, refused_event(not_local_text));
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    target.dropping = true;
    gtk_drag_get_data(widget, context, uri_list(), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    if (!target.dropping) return;
    target.dropping = false;

    if (gtk_selection_data_get_length(selection) < 0) {
        // The source went away or failed to hand its data over.
        target.send(open_event_name, refused_event(unreadable_drop_text));
        gtk_drag_finish(context, FALSE, FALSE, time);
        return;
    }
    gchar** uris = gtk_selection_data_get_uris(selection);
    const auto paths = local_paths(uris);
    g_strfreev(uris);
    target.send(open_event_name, paths ? open_event(*paths) : refused_event(not_local_text));
    gtk_drag_finish(context, paths.has_value(), FALSE, time);
}

}  // namespace

void accept_drops(WebKitWebView* view, PageEvent send) {
    GtkWidget* widget = GTK_WIDGET(view);
    // Our own handlers decide, with no default behaviour of GTK's in between; text targets are
    // listed too, so that a text drag reaches them and is refused in words.
    const GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(widget, static_cast<GtkDestDefaults>(0), &uris, 1,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    gtk_drag_dest_add_text_targets(widget);

    auto* target = new DropTarget{.send = std::move(send)};
    g_object_set_data_full(G_OBJECT(view), "kestrix-drop-target", target,
                           [](gpointer data) { delete static_cast<DropTarget*>(data); });
    // Connected before WebKit's class handlers run; each stops the signal there.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), target);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), target);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), target);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), target);
}

}  // namespace kestrix::gui
