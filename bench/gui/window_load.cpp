// The real window under load: memory of both processes (this one and the page's web process)
// while the page lists a large folder, run after run, and how fast a click on Cancel stops a
// check. Run it on a virtual display, on one processor for the cancel figures:
//   xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c 0 window_load FOLDER [runs] [cancel_after_ms] [pause_ms]
// Figures come from /proc/PID/status (VmRSS sampled every 20 ms) and /proc/PID/stat, the clock
// of a click made through the X server (XTest) and the moments the backend saw the cancel
// and the page showed it. With WINDOW_LOAD_DROP_ROWS=1 in the environment the check's rows go
// nowhere, which leaves what the check itself costs the main process.

#include "gui/gtk/window_seam.h"
#include "report/json.h"
#include "scan/check_run.h"
#include "support/process_memory.h"

#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace kestrix;
namespace fs = std::filesystem;
using report::Json;

// Uses the system clock because the page's Date.now() counts the same milliseconds since 1970.
// That lets after_end subtract a moment taken here from one taken in the page.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using testing::status_kb;
using testing::web_process;

/// Processor time in ms (user and system) of a process, or of one thread given as /proc/PID/task/TID.
long long cpu_ms(const std::string& proc_dir) {
    std::ifstream in(proc_dir + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The second field of the line is the command name in parentheses, which may itself hold
    // spaces and parentheses. Only the last ')' is sure to end it.
    const auto close = text.rfind(')');
    // A process that is gone leaves the text empty, and the answer is -1 instead of a time.
    if (close == std::string::npos) return -1;
    // Skips the parenthesis and the space after it, so the first word read is field 3 of the line.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    // Fields are numbered as in the proc manual, from 1: 14 is user time and 15 is system time,
    // both in clock ticks.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) system = std::stoll(field);
    }
    // Multiplying before dividing keeps the fraction of a second: 250 ticks at 100 a second are
    // 2,500 ms.
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// On Linux the first thread of a process has the process id as its thread id, so this reads the
// thread that main runs on.
long long window_thread_ms() { return cpu_ms("/proc/self/task/" + std::to_string(getpid())); }
long long process_ms(int pid) { return cpu_ms("/proc/" + std::to_string(pid)); }

/// The largest VmRSS of both processes since the last reset.
class Sampler {
public:
    explicit Sampler(int web) : web_(web), thread_([this] { loop(); }) {}
    ~Sampler() {
        // The flag must be set before the join or the loop would never end. The wait lasts at most
        // about one sampling step.
        stop_ = true;
        thread_.join();
    }
    // Starts a new measurement. The peaks read 0 until the next sample, which comes within about
    // 20 ms.
    void reset() {
        std::lock_guard lock(mutex_);
        main_peak_ = web_peak_ = 0;
    }
    std::pair<long, long> peaks() {
        std::lock_guard lock(mutex_);
        return {main_peak_, web_peak_};
    }

private:
    void loop() {
        while (!stop_) {
            // Both files are read before the lock is taken, so reset and peaks on the UI thread do
            // not wait for /proc.
            const long main_kb = status_kb(getpid(), "VmRSS");
            const long web_kb = status_kb(web_, "VmRSS");
            {
                std::lock_guard lock(mutex_);
                main_peak_ = std::max(main_peak_, main_kb);
                web_peak_ = std::max(web_peak_, web_kb);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int web_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    long main_peak_ = 0, web_peak_ = 0;
    // Declared last, because members are built in this order and the thread's loop uses the ones
    // above as soon as it starts.
    std::thread thread_;
};

/// What the backend saw: when the flag went up and how many files started after that.
struct Watch {
    std::atomic<long long> flag_at = 0;
    std::atomic<long long> first_seen = 0;  // the first start that found the flag up
    std::atomic<int> started_after = 0;     // starts later than 2 ms after that
    std::atomic<int> raced = 0;             // starts that met the store (they read nothing)
    std::atomic<int> started = 0;
};

// The page's side: runs a check of `folder` through its own form and waits for its end.
constexpr std::string_view run_script = R"js(
const $ = (id) => document.getElementById(id);
$('fc-folder').value = folder;
$('fc-recursive').checked = true;
const start = Date.now();
$('check-folder').click();
await new Promise((resolve) => setTimeout(resolve, 50));
while ($('cancel').hidden === false) await new Promise((resolve) => setTimeout(resolve, 50));
return JSON.stringify({ ms: Date.now() - start, status: $('status-text').textContent });
)js";

// Starts a check, lets it run, then answers where Cancel is and watches for "Cancelling…".
constexpr std::string_view start_script = R"js(
const $ = (id) => document.getElementById(id);
$('fc-folder').value = folder;
$('fc-recursive').checked = true;
window.__bench = { cancelling: 0, places: [], longest: 0, long: 0 };
// How long the page's thread was busy at a stretch: the longest wait of a 10 ms timer.
let tick = performance.now();
window.__bench.timer = setInterval(() => {
  const now = performance.now();
  const gap = now - tick - 10;
  tick = now;
  window.__bench.longest = Math.max(window.__bench.longest, gap);
  if (gap > 50) window.__bench.long += 1;
}, 10);
new MutationObserver(() => {
  if (!window.__bench.cancelling && $('status-text').textContent.startsWith('Cancelling')) window.__bench.cancelling = Date.now();
}).observe($('status-text'), { childList: true, characterData: true, subtree: true });
$('check-folder').click();
const place = () => { const r = $('cancel').getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width)]; };
const started = Date.now();
while (Date.now() - started < after) {
  if (!$('cancel').hidden) window.__bench.places.push(place().join(','));
  await new Promise((resolve) => setTimeout(resolve, 50));
}
const r = $('cancel').getBoundingClientRect();
return JSON.stringify({ x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) });
)js";

// Runs after start_script, whose window.__bench it reads. It waits until Cancel is hidden, then
// stops the timer and answers. The places are "left,top,width" strings in a set, so a count of 1
// means the button never moved while it was watched.
constexpr std::string_view end_script = R"js(
const $ = (id) => document.getElementById(id);
while ($('cancel').hidden === false) await new Promise((resolve) => setTimeout(resolve, 20));
clearInterval(window.__bench.timer);
const seen = new Set(window.__bench.places);
return JSON.stringify({ cancelling: window.__bench.cancelling, status: $('status-text').textContent,
  rowsShown: $('results-table').getAttribute('aria-rowcount') - 1, cancelPlaces: seen.size,
  longest: Math.round(window.__bench.longest), long: window.__bench.long });
)js";

// The state of the whole bench. It lives in main while the window runs, and callbacks hold plain
// pointers to it. The check's threads touch only watch, whose fields are atomic; the rest belongs
// to the UI thread.
struct Bench {
    fs::path folder;
    int runs = 5;
    int cancel_after = 700;
    int pause_ms = 0;  // between two checks
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::unique_ptr<Sampler> sampler;
    Watch watch;
    int web = -1;
    long idle_main = 0, idle_web = 0;
    int run = 0;
    long long click_at = 0;
};

using Then = void (*)(Bench&, const Json&);

// Carries the bench and the next step through the C callback's single pointer. call allocates one
// for each script and on_done deletes it on both of its paths.
struct Call {
    Bench* bench;
    Then then;
};

// Ends every script call: it turns the script's answer into JSON and hands it to the step named in
// the call. The bench is a chain of such steps, each of which starts the next script.
void on_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // A script that failed breaks the chain, so the window is closed; otherwise the bench would
    // wait for ever.
    if (value == nullptr) {
        std::fprintf(stderr, "page script: %s\n", error->message);
        g_error_free(error);
        gtk_widget_destroy(GTK_WIDGET(call->bench->window));
        delete call;
        return;
    }
    gchar* text = jsc_value_to_string(value);
    // Exceptions are switched off for the parse, so none is thrown through the C code that called
    // this.
    const Json answer = Json::parse(text, nullptr, false);
    g_free(text);
    g_object_unref(value);
    Bench& bench = *call->bench;
    // The step is copied out so that the call can be deleted before the step runs, which may
    // itself start the next script.
    Then then = call->then;
    delete call;
    then(bench, answer);
}

// Starts a script in the page and returns at once; the answer comes later through on_done on the
// main loop. The scripts see the two arguments as the variables folder and after, whether they use
// them or not.
void call(Bench& bench, std::string_view script, Then then) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "folder", "s", bench.folder.c_str());
    g_variant_dict_insert(&args, "after", "i", bench.cancel_after);
    // The length is passed along, so the script text does not depend on a closing zero.
    webkit_web_view_call_async_javascript_function(bench.view, script.data(), static_cast<gssize>(script.size()),
                                                   g_variant_dict_end(&args), nullptr, nullptr, nullptr, on_done,
                                                   new Call{&bench, then});
}

// VmRSS is in units of 1,024 bytes. A peak of 153,600 with 102,400 at idle prints as 150.0 MB, and
// 50.0 above idle. The peaks are those since the sampler's last reset.
void print_peak(Bench& bench, const char* what) {
    const auto [main_kb, web_kb] = bench.sampler->peaks();
    std::printf("%-10s peak main %7.1f MB  web %7.1f MB  above idle: main %7.1f  web %7.1f  both %7.1f MB\n", what,
                main_kb / 1024.0, web_kb / 1024.0, (main_kb - bench.idle_main) / 1024.0,
                (web_kb - bench.idle_web) / 1024.0, (main_kb - bench.idle_main + web_kb - bench.idle_web) / 1024.0);
}

// The last step: prints what backend and page saw of the cancel, then closes the window. A moment
// still at 0 was never seen and prints as -1. With the click at 1,000 and the flag at 1,050 the
// line says 50 ms.
void after_end(Bench& bench, const Json& answer) {
    const long long flag_at = bench.watch.flag_at.load();
    std::printf("cancel     click -> backend %lld ms, click -> \"Cancelling\" shown %lld ms; files started after "
                "the cancel reached the backend: %d (and %d that met the store, which read nothing)\n",
                flag_at ? flag_at - bench.click_at : -1,
                answer["cancelling"].get<long long>() ? answer["cancelling"].get<long long>() - bench.click_at : -1,
                bench.watch.started_after.load(), bench.watch.raced.load());
    std::printf("cancel     status \"%s\", rows in list %d, places of Cancel during the run %d\n",
                answer["status"].get<std::string>().c_str(), answer["rowsShown"].get<int>(),
                answer["cancelPlaces"].get<int>());
    std::printf("cancel     the page's thread busy at a stretch: at most %d ms, %d times over 50 ms\n",
                answer["longest"].get<int>(), answer["long"].get<int>());
    print_peak(bench, "cancelled");
    gtk_widget_destroy(GTK_WIDGET(bench.window));
}

// A real click, through the X server as a mouse gives it: the pointer moves there first, and
// the moment taken is when the server has the button press.
void click_cancel(Bench& bench, const Json& place) {
    int x = 0, y = 0;
    // The page gave the button's centre relative to its own view. Adding the window's origin makes
    // it a place on the screen, on the premise that the view starts at the window's top left
    // corner and one page pixel is one screen pixel.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(bench.window)), &x, &y);
    x += place["x"].get<int>();
    y += place["y"].get<int>();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display for the click\n");
        gtk_widget_destroy(GTK_WIDGET(bench.window));
        return;
    }
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    // Waits until the server has handled the move, so the pause after it starts with the pointer
    // in place.
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    // Taken after XSync returns, when the server has handled the press, and before the release is
    // sent. All the cancel's delays are counted from here.
    bench.click_at = now_ms();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    // Started only after the click; end_script waits for the check to end, so it also covers a
    // check that takes a while to stop.
    call(bench, end_script, after_end);
}

void next_run(Bench& bench, const Json& answer);

// Readings at the start of a run, which next_run subtracts from its own. One set is enough because
// the runs follow one another.
long long ui_cpu_at = 0, web_cpu_at = 0, all_cpu_at = 0;

// Clears the peaks and takes the processor times just before the page starts its check, so the
// figures in next_run belong to this run alone.
void start_run(Bench& bench) {
    bench.sampler->reset();
    ui_cpu_at = window_thread_ms();
    web_cpu_at = process_ms(bench.web);
    all_cpu_at = process_ms(getpid());
    call(bench, run_script, next_run);
}

// Called when a run has ended. It prints the figures, then starts another run or, after the last
// one, the check that is to be cancelled. With runs = 5 there are five full checks and a sixth
// with the click.
void next_run(Bench& bench, const Json& answer) {
    std::printf("run %d      %lld ms, status \"%s\"\n", bench.run, answer["ms"].get<long long>(),
                answer["status"].get<std::string>().c_str());
    print_peak(bench, ("run " + std::to_string(bench.run)).c_str());
    std::printf("run %d      processor time: window's UI thread %lld ms, this process in all %lld ms, web process %lld ms\n",
                bench.run, window_thread_ms() - ui_cpu_at, process_ms(getpid()) - all_cpu_at,
                process_ms(bench.web) - web_cpu_at);
    std::fflush(stdout);
    // Tested after a run, so the first run takes place even if runs is 0.
    if (bench.run < bench.runs) {
        ++bench.run;
        // Starting directly does not deepen the stack from run to run, since start_run only
        // launches the script and returns.
        if (bench.pause_ms <= 0) return start_run(bench);
        // As a user would check again: a while after the last check ended.
        g_timeout_add(static_cast<guint>(bench.pause_ms), [](gpointer data) {
            start_run(*static_cast<Bench*>(data));
            // Makes the timer fire once; otherwise it would start a further check after each
            // pause.
            return G_SOURCE_REMOVE;
        }, &bench);
        return;
    }
    // Without this reset the peak printed as "cancelled" could be that of the run before.
    bench.sampler->reset();
    call(bench, start_script, click_cancel);
}

void on_loaded(Bench& bench, GtkWindow* window, WebKitWebView* view) {
    bench.window = window;
    bench.view = view;
    // Let the page settle before its idle figure is taken.
    g_timeout_add(
        1500,
        [](gpointer data) {
            auto& b = *static_cast<Bench*>(data);
            b.web = web_process();
            // The sampler needs the web process's id, so it is made only after the page has loaded
            // and the process has been looked up.
            b.sampler = std::make_unique<Sampler>(b.web);
            const long long web_at = process_ms(b.web);
            // Blocks the UI thread on purpose of the measurement: the sampler's own thread goes on
            // and takes about 50 samples in this second, and the web process's time is read before
            // and after it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            std::printf("idle       web process %lld ms of processor time in 1 s\n", process_ms(b.web) - web_at);
            const auto [main_kb, web_kb] = b.sampler->peaks();
            // The peaks of this quiet second are the base that print_peak subtracts from all later
            // ones.
            b.idle_main = main_kb;
            b.idle_web = web_kb;
            std::printf("idle       main %7.1f MB  web %7.1f MB (web process %d)\n", main_kb / 1024.0,
                        web_kb / 1024.0, b.web);
            b.run = 1;
            start_run(b);
            return G_SOURCE_REMOVE;
        },
        &bench);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_load FOLDER [runs] [cancel_after_ms] [pause_ms]\n");
        return 2;
    }
    Bench bench;
    bench.folder = argv[1];
    if (argc > 2) bench.runs = std::atoi(argv[2]);
    if (argc > 3) bench.cancel_after = std::atoi(argv[3]);
    if (argc > 4) bench.pause_ms = std::atoi(argv[4]);

    gui::WindowSeam seam;
    // Replaces only the driver's run function and hands back the rest unchanged. The lambdas hold
    // bench by reference, which works because main keeps it until run_window has returned.
    seam.wrap_scan = [&bench](gui::ScanDriver driver) {
        driver.run = [&bench](const scan::FileList& list, const scan::RowCallback& on_row,
                              const std::atomic<bool>& cancel, bool keep_rows) {
            // Cleared at the start of each check, before the watcher exists, so that after the
            // cancelled check the counts are its own.
            bench.watch.flag_at = 0;
            bench.watch.started_after = 0;
            bench.watch.raced = 0;
            bench.watch.first_seen = 0;
            std::atomic<bool> done = false;
            // Looks at the flag every millisecond, so flag_at can be a little later than the
            // moment the flag really went up.
            std::thread watcher([&] {
                while (!done && !cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The loop also ends when the checks are done, so the flag is looked at again;
                // without a cancel flag_at stays 0.
                if (cancel.load()) bench.watch.flag_at = now_ms();
            });
            // Wraps the real check of each file to note whether the flag was already up when the
            // file started.
            const scan::EngineCheck engine = [&bench](scan::OpenedFile& file, bool container,
                                                      const std::atomic<bool>& flag, zipcheck::PoolSeat seat) {
                ++bench.watch.started;
                if (flag.load()) {
                    long long none = 0;
                    const long long now = now_ms();
                    // Stores the time only if the field is still 0, so of several threads that
                    // find the flag up the first one sets it and the others leave it alone.
                    bench.watch.first_seen.compare_exchange_strong(none, now);
                    // With first_seen at 5,000, a start at 5,001 counts as raced and one at 5,003
                    // as started after the cancel.
                    if (now - bench.watch.first_seen.load() > 2) ++bench.watch.started_after;
                    else ++bench.watch.raced;
                }
                // The file is passed on even with the flag up, so the check itself decides how to
                // stop.
                return zipcheck::check_open_file(std::move(file.file), file.size, file.name, container, flag, seat);
            };
            const scan::RowCallback none = [](std::size_t, std::size_t, const report::ResultRow&) {};
            // Only the presence of the variable counts, so even WINDOW_LOAD_DROP_ROWS=0 drops the
            // rows.
            auto result = scan::run_checks(list, std::getenv("WINDOW_LOAD_DROP_ROWS") ? none : on_row, cancel,
                                           scan::RunOptions{.jobs = scan::default_jobs(), .pool = nullptr, .engine = engine,
                                                            .keep_rows = keep_rows});
            // Set before the join, or the watcher of a check that nobody cancelled would never
            // stop. The join must come before the return because the watcher uses done and cancel
            // by reference.
            done = true;
            watcher.join();
            return result;
        };
        return driver;
    };
    seam.on_page_loaded = [&bench](GtkWindow* window, WebKitWebView* view) { on_loaded(bench, window, view); };
    return gui::run_window(seam);
}
