// The real window under load and by keyboard, driven through the X server as a user drives
// it (XTest): Cancel clicked while thousands of rows stream in, then the list moved through
// with the keys, a row's findings opened, its file shown in its folder, and Ctrl+W; and the
// same folder listed five times over, with the memory of both processes after the first and
// the fifth time (printed, for whoever reads the log; the benchmark window_load measures it).
#include "gui/gtk/window_seam.h"
#include "report/json.h"
#include "scan/check_run.h"
#include "support/process_memory.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using report::Json;

/// Passes everything to the window's own desktop but the file manager, which it only notes.
class NotingDesktop final : public Desktop {
public:
    explicit NotingDesktop(std::shared_ptr<Desktop> inner) : inner_(std::move(inner)) {}
    void post(std::function<void()> task) override { inner_->post(std::move(task)); }
    void run_blocking(std::function<void()> work) override { inner_->run_blocking(std::move(work)); }
    void emit(std::string_view event, const report::Json& payload) override { inner_->emit(event, payload); }
    void pick_folder(const std::optional<fs::path>& start, PathAnswer answer) override {
        inner_->pick_folder(start, std::move(answer));
    }
    void pick_file(const std::optional<fs::path>& start, PathAnswer answer) override {
        inner_->pick_file(start, std::move(answer));
    }
    void pick_save(const std::optional<fs::path>& start, SaveAnswer answer) override {
        inner_->pick_save(start, std::move(answer));
    }
    void show_item(const fs::path& target, ShowAnswer answer) override {
        shown.push_back(target);
        answer({});
    }
    void release_memory() override { inner_->release_memory(); }

    std::vector<fs::path> shown;

private:
    std::shared_ptr<Desktop> inner_;
};

/// What the check saw of the cancel: engine calls that began well after the flag was up.
struct CancelWatch {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> first_seen;
    int late_starts = 0;

    void on_start(bool cancelled) {
        if (!cancelled) return;
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!first_seen) first_seen = now;
        // A start that raced the store by a moment still reads nothing: the engine looks at the
        // flag before every read. One that comes later would be a file started after the cancel.
        else if (now - *first_seen > 5ms) ++late_starts;
    }
};

// Starts a check of the folder through the page's form, once the page's script has started
// (it asks for the version as it starts).
constexpr std::string_view start_check = R"js(
const $ = (id) => document.getElementById(id);
for (const start = Date.now(); $('version').textContent === 'Version' && Date.now() - start < 10000; )
  await new Promise((resolve) => setTimeout(resolve, 10));
$('fc-folder').value = folder;
$('check-folder').click();
)js";

// Starts a check and answers where Cancel is once rows stream in; meanwhile it notes every
// place Cancel has had.
const std::string start_script = std::string(start_check) + R"js(
window.__places = new Set();
const rows = () => Number($('results-table').getAttribute('aria-rowcount')) - 1;
const place = () => { const r = $('cancel').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
for (const start = Date.now(); (rows() < 300 || window.__places.size === 0) && Date.now() - start < 60000; ) {
  if (!$('cancel').hidden) window.__places.add(place().join(','));
  await new Promise((resolve) => setTimeout(resolve, 20));
}
const [x, y, w, h] = place();
return JSON.stringify({ x: Math.round(x + w / 2), y: Math.round(y + h / 2), busy: !$('cancel').hidden, status: $('status-text').textContent });
)js";

constexpr std::string_view end_script = R"js(
const $ = (id) => document.getElementById(id);
for (const start = Date.now(); !$('cancel').hidden && Date.now() - start < 60000; ) {
  window.__places.add([...Object.values($('cancel').getBoundingClientRect().toJSON())].slice(0, 4).join(','));
  await new Promise((resolve) => setTimeout(resolve, 20));
}
$('results-table').focus();
return JSON.stringify({ status: $('status-text').textContent, busy: !$('cancel').hidden,
  rows: Number($('results-table').getAttribute('aria-rowcount')) - 1, places: window.__places.size });
)js";

// Where the list's current row is after a key: its index in the list, whether it is drawn
// and wholly in view, and whether the findings are open.
constexpr std::string_view current_script = R"js(
const $ = (id) => document.getElementById(id);
await new Promise((resolve) => setTimeout(resolve, 150));
await new Promise((resolve) => requestAnimationFrame(() => resolve()));
const table = $('results-table');
const id = table.getAttribute('aria-activedescendant');
const tr = id ? document.getElementById(id) : null;
const box = $('table-scroll').getBoundingClientRect();
const head = table.querySelector('thead').getBoundingClientRect();
const r = tr ? tr.getBoundingClientRect() : null;
return JSON.stringify({ focused: document.activeElement === table, index: tr ? Number(tr.getAttribute('aria-rowindex')) - 2 : -1,
  inView: !!r && r.top >= head.bottom - 1 && r.bottom <= box.bottom + 1, details: !$('details-panel').hidden,
  file: tr ? tr.querySelector('.fc-file-name').title : '' });
)js";

std::string grouped(int n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

struct Key {
    KeySym sym;
    bool control = false;
};

struct LoadRun {
    fs::path folder;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<NotingDesktop> desktop;
    CancelWatch watch;
    std::string failure;
    Json started, ended;
    std::vector<std::pair<std::string, Json>> after_keys;  // the key's name, where the current row is
    bool closed_by_keys = false;
};

using Then = std::function<void(LoadRun&, const Json&)>;

void fail(LoadRun& run, std::string why) {
    run.failure = std::move(why);
    if (run.window != nullptr) gtk_widget_destroy(GTK_WIDGET(run.window));
    run.window = nullptr;
}

void call(LoadRun& run, std::string_view script, Then then) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "folder", "s", run.folder.c_str());
    struct Pending {
        LoadRun* run;
        Then then;
    };
    webkit_web_view_call_async_javascript_function(
        run.view, script.data(), static_cast<gssize>(script.size()), g_variant_dict_end(&args), nullptr, nullptr,
        nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value == nullptr) {
                const std::string why = std::string("page script: ") + error->message;
                g_error_free(error);
                return fail(*pending->run, why);
            }
            gchar* text = jsc_value_to_string(value);
            const Json answer = Json::parse(text, nullptr, false);
            g_free(text);
            g_object_unref(value);
            pending->then(*pending->run, answer);
        },
        new Pending{&run, std::move(then)});
}

// Input through the X server, as from a mouse and a keyboard.
class Input {
public:
    explicit Input(GtkWindow* window) : display_(XOpenDisplay(nullptr)), window_(window) {}
    ~Input() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    [[nodiscard]] bool ok() const { return display_ != nullptr; }

    void click(int page_x, int page_y) {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window_)), &x, &y);
        XTestFakeMotionEvent(display_, -1, x + page_x, y + page_y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    void key(Key k) {
        const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window_)));
        XSetInputFocus(display_, xid, RevertToParent, CurrentTime);
        const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        if (k.control) XTestFakeKeyEvent(display_, control, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display_, k.sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (k.control) XTestFakeKeyEvent(display_, control, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    GtkWindow* window_;
};

const std::vector<std::pair<std::string, Key>> keys = {
    {"End", {XK_End}},           {"Up", {XK_Up}},      {"Home", {XK_Home}},         {"Page Down", {XK_Next}},
    {"Down", {XK_Down}},         {"Page Up", {XK_Prior}}, {"Enter", {XK_Return}},   {"Escape", {XK_Escape}},
    {"Ctrl+Enter", {XK_Return, true}},
};

void press_keys(LoadRun& run, std::size_t next) {
    if (next == keys.size()) {
        // Last, Ctrl+W: the window closes and the program's loop ends.
        run.closed_by_keys = true;
        Input(run.window).key({XK_w, true});
        return;
    }
    Input(run.window).key(keys[next].second);
    call(run, current_script, [next](LoadRun& r, const Json& where) {
        r.after_keys.emplace_back(keys[next].first, where);
        press_keys(r, next + 1);
    });
}

void drive(LoadRun& run) {
    call(run, start_script, [](LoadRun& r, const Json& place) {
        if (!place.value("busy", false)) return fail(r, "no check ran to cancel: " + place.value("status", std::string()));
        r.started = place;
        Input input(r.window);
        if (!input.ok()) return fail(r, "cannot open the display");
        input.click(place["x"].get<int>(), place["y"].get<int>());
        call(r, end_script, [](LoadRun& r2, const Json& ended) {
            r2.ended = ended;
            press_keys(r2, 0);
        });
    });
}

TEST(LoadedWindow, CancelsAtAClickKeepsCancelStillAndMovesThroughTheListByKeyboard) {
    testing::TempDir dir;
    LoadRun run;
    run.folder = dir.make_dir("batch");
    // Risky containers sort to the top and carry findings; the plain files make the bulk.
    const std::string risky = testing::ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    for (int i = 0; i < 3; ++i) dir.write("batch/risky_" + std::to_string(i) + ".xktc", risky);
    for (int i = 0; i < 3000; ++i) dir.write("batch/sub" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".xktc", "x");

    const guint watchdog = g_timeout_add_seconds(
        180,
        [](gpointer data) {
            fail(*static_cast<LoadRun*>(data), "the window did not finish");
            return G_SOURCE_REMOVE;
        },
        &run);

    WindowSeam seam;
    seam.wrap_desktop = [&run](std::shared_ptr<Desktop> inner) {
        run.desktop = std::make_shared<NotingDesktop>(std::move(inner));
        return run.desktop;
    };
    // Each file takes a moment, so that the check still runs when Cancel is clicked.
    seam.wrap_scan = [&run](ScanDriver driver) {
        driver.run = [&run](const scan::FileList& list, const scan::RowCallback& on_row,
                            const std::atomic<bool>& cancel, bool keep_rows) {
            const scan::EngineCheck engine = [&run](scan::OpenedFile& file, bool container,
                                                    const std::atomic<bool>& flag, zipcheck::PoolSeat seat) {
                run.watch.on_start(flag.load());
                std::this_thread::sleep_for(1ms);
                return zipcheck::check_open_file(std::move(file.file), file.size, file.name, container, flag, seat);
            };
            return scan::run_checks(list, on_row, cancel,
                                    scan::RunOptions{.jobs = 2, .pool = nullptr, .engine = engine,
                                                     .keep_rows = keep_rows});
        };
        return driver;
    };
    seam.on_page_loaded = [&run](GtkWindow* window, WebKitWebView* view) {
        run.window = window;
        run.view = view;
        drive(run);
    };
    EXPECT_EQ(run_window(seam), 0);
    g_source_remove(watchdog);
    ASSERT_EQ(run.failure, "");

    // Cancel stopped the check: the list holds the rows it counts, no file began later, and
    // the button never moved while the count grew.
    const std::string status = run.ended["status"];
    ASSERT_TRUE(status.starts_with("Cancelled: ")) << status;
    const int rows = run.ended["rows"];
    EXPECT_GE(rows, 300);
    EXPECT_LT(rows, 3003);
    EXPECT_EQ(status, "Cancelled: " + grouped(rows) + " of 3,003 files checked");
    EXPECT_EQ(run.watch.late_starts, 0);
    EXPECT_EQ(run.ended["places"], 1) << "Cancel moved during the check";

    // The keys move the current row and keep it in view; Enter opens the findings of a risky
    // row (the sort puts them first), Ctrl+Enter shows its file, Ctrl+W closes the window.
    ASSERT_EQ(run.after_keys.size(), keys.size());
    const auto where = [&run](std::size_t i) { return run.after_keys[i].second; };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(run.after_keys[i].first);
        EXPECT_EQ(where(i)["focused"], true);
        EXPECT_EQ(where(i)["inView"], true);
    }
    EXPECT_EQ(where(0)["index"], rows - 1);  // End
    EXPECT_EQ(where(1)["index"], rows - 2);  // Up
    EXPECT_EQ(where(2)["index"], 0);         // Home
    const int page = where(3)["index"];      // Page Down
    EXPECT_GT(page, 5);
    EXPECT_EQ(where(4)["index"], page + 1);  // Down
    EXPECT_EQ(where(5)["index"], 1);         // Page Up: one page back
    EXPECT_EQ(where(6)["details"], true) << "Enter opens the findings of the current (risky) row";
    EXPECT_EQ(where(7)["details"], false) << "Escape closes them";
    EXPECT_EQ(where(7)["index"], 1) << "and the list keeps its current row";
    EXPECT_TRUE(run.closed_by_keys);
    ASSERT_EQ(run.desktop->shown.size(), 1u);
    EXPECT_EQ(run.desktop->shown[0].filename().string().substr(0, 6), "risky_");
}

// Checks the folder through the page's form and waits for the check's end.
const std::string check_script = std::string(start_check) + R"js(
for (const start = Date.now(); !$('cancel').hidden && Date.now() - start < 60000; )
  await new Promise((resolve) => setTimeout(resolve, 20));
return JSON.stringify({ status: $('status-text').textContent, rows: Number($('results-table').getAttribute('aria-rowcount')) - 1 });
)js";

struct Memory {
    long main_kb = 0, web_kb = 0;            // resident now
    long main_peak_kb = 0, web_peak_kb = 0;  // the largest resident size so far
};

Memory memory_now(int web) {
    const int self = getpid();
    return Memory{.main_kb = testing::status_kb(self, "VmRSS"),
                  .web_kb = testing::status_kb(web, "VmRSS"),
                  .main_peak_kb = testing::status_kb(self, "VmHWM"),
                  .web_peak_kb = testing::status_kb(web, "VmHWM")};
}

struct RepeatRun {
    LoadRun load;
    int web = -1;
    Memory idle;
    std::vector<Memory> after;  // one per check
    std::vector<Json> checks;
};

constexpr int repeated_checks = 5;

void check_again(RepeatRun& repeat) {
    call(repeat.load, check_script, [&repeat](LoadRun& r, const Json& answer) {
        repeat.checks.push_back(answer);
        repeat.after.push_back(memory_now(repeat.web));
        if (repeat.checks.size() < repeated_checks) return check_again(repeat);
        gtk_widget_destroy(GTK_WIDGET(r.window));
    });
}

void print_memory(const char* when, const Memory& m, const Memory& idle) {
    const auto mb = [](long kb) { return kb / 1024.0; };
    std::printf("%-12s main %6.1f MB (peak %6.1f), web %6.1f MB (peak %6.1f); above idle: main %5.1f, web %5.1f MB\n",
                when, mb(m.main_kb), mb(m.main_peak_kb), mb(m.web_kb), mb(m.web_peak_kb), mb(m.main_kb - idle.main_kb),
                mb(m.web_kb - idle.web_kb));
}

TEST(LoadedWindow, ListsAFolderFiveTimesOverAndPrintsTheMemoryOfBothProcesses) {
    testing::TempDir dir;
    RepeatRun repeat;
    repeat.load.folder = dir.make_dir("many");
    constexpr int files = 4000;
    for (int i = 0; i < files; ++i)
        dir.write("many/d" + std::to_string(i % 13) + "/e" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".xktc", "x");

    const guint watchdog = g_timeout_add_seconds(
        180,
        [](gpointer data) {
            fail(*static_cast<LoadRun*>(data), "the window did not finish");
            return G_SOURCE_REMOVE;
        },
        &repeat.load);
    WindowSeam seam;
    seam.on_page_loaded = [&repeat](GtkWindow* window, WebKitWebView* view) {
        repeat.load.window = window;
        repeat.load.view = view;
        repeat.web = testing::web_process();
        repeat.idle = memory_now(repeat.web);
        check_again(repeat);
    };
    EXPECT_EQ(run_window(seam), 0);
    g_source_remove(watchdog);
    ASSERT_EQ(repeat.load.failure, "");

    ASSERT_EQ(repeat.checks.size(), static_cast<std::size_t>(repeated_checks));
    for (const auto& check : repeat.checks) {
        EXPECT_EQ(check["rows"], files);
        EXPECT_EQ(check["status"], grouped(files) + " files in list");
    }
    ASSERT_GT(repeat.web, 0) << "the page's web process was not found";
    print_memory("idle", repeat.idle, repeat.idle);
    print_memory("after one", repeat.after.front(), repeat.idle);
    print_memory("after five", repeat.after.back(), repeat.idle);
}

}  // namespace
}  // namespace kestrix::gui
