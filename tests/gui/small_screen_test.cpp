// The window on a screen too small for it, as the virtual display of this test is.
#include "gui/gtk/window_seam.h"

#include <gtest/gtest.h>

namespace kestrix::gui {
namespace {

struct Seen {
    GtkWindow* window = nullptr;
    int width = 0;
    int height = 0;
    int polls = 0;
};

TEST(Window, OnASmallScreenShrinksToNinetyPercentOfIt) {
    Seen seen;
    WindowSeam seam;
    seam.on_page_loaded = [&seen](GtkWindow* window, WebKitWebView*) {
        seen.window = window;
        // The X server applies a resize when it gets to it; look until it has, or give up.
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto& s = *static_cast<Seen*>(data);
                gtk_window_get_size(s.window, &s.width, &s.height);
                if ((s.width == 720 && s.height == 540) || ++s.polls == 250) {
                    gtk_widget_destroy(GTK_WIDGET(s.window));
                    return G_SOURCE_REMOVE;
                }
                return G_SOURCE_CONTINUE;
            },
            &seen);
    };
    EXPECT_EQ(run_window(seam), 0);
    // An 800 x 600 screen without a window manager: no frame, so 90 % of the whole screen.
    EXPECT_EQ(seen.width, 720);
    EXPECT_EQ(seen.height, 540);
}

}  // namespace
}  // namespace kestrix::gui
