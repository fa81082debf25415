// The shipped program started without arguments on a virtual display: its window appears
// as configured. Read from the X server, as any other client would see it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace {

struct FoundWindow {
    Window id = 0;
    std::string wm_class;
    std::string role;
    int width = 0;
    int height = 0;
};

std::string text_property(Display* display, Window window, Atom property) {
    XTextProperty text{};
    if (XGetTextProperty(display, window, &text, property) == 0 || text.value == nullptr) return {};
    std::string value(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
    return value;
}

std::optional<FoundWindow> find_top_level(Display* display, std::string_view title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<FoundWindow> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (text_property(display, children[i], XA_WM_NAME) != title) continue;
        FoundWindow w{.id = children[i]};
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint) != 0) {
            w.wm_class = hint.res_name;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        w.role = text_property(display, children[i], XInternAtom(display, "WM_WINDOW_ROLE", False));
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
            w.width = attributes.width;
            w.height = attributes.height;
            found = w;
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

TEST(Program, WithoutArgumentsOpensTheMainWindow) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no display to open a window on";
    // Windows come and go while the program starts: one that is gone between the query of the
    // tree and the reading of its properties is an error that Xlib's default handler exits on.
    // Ignored, the read fails and the window is skipped.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    char program[] = KESTRIX_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);

    std::optional<FoundWindow> window;
    int status = 0;
    bool exited = false;
    // A bounded wait for the window to show, not a measure of how fast it does.
    for (int i = 0; i < 600 && !window && !exited; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = find_top_level(display, "Kestrix Guard");
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    XCloseDisplay(display);

    ASSERT_FALSE(exited) << "the program ended by itself, status " << status;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->wm_class, "kestrix");
    EXPECT_EQ(window->role, "main");
    // No window manager runs here, so the inner size is the configured one.
    EXPECT_EQ(window->width, 1034);
    EXPECT_EQ(window->height, 1000);
}

}  // namespace
