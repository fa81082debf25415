// A stand-in for a file manager on the test display: a small window at a given place whose
// whole area can be dragged, offering either a URI list (as file managers drag files and
// folders) or plain text.
//   drag_source X Y uris URI...    drag_source X Y text TEXT
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Offer {
    bool uris = true;
    std::vector<std::string> items;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
    const auto& offer = *static_cast<Offer*>(data);
    if (!offer.uris) {
        gtk_selection_data_set_text(selection, offer.items.front().c_str(), -1);
        return;
    }
    std::vector<gchar*> uris;
    for (const auto& item : offer.items) uris.push_back(const_cast<gchar*>(item.c_str()));
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(selection, uris.data());
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 5) return 2;
    Offer offer{.uris = std::string(argv[3]) == "uris", .items = {argv + 4, argv + argc}};

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    if (offer.uris) gtk_target_list_add_uri_targets(targets, 0);
    else gtk_target_list_add_text_targets(targets, 0);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(area, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), &offer);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
