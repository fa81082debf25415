// The real window under a virtual display: the embedded page loads over the custom scheme,
// and a script in the page talks to the real backend through the real bridge.
#include "gui/gtk/window_seam.h"
#include "report/json.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>
#include <optional>
#include <string>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using report::Json;
using testing::TempDir;

// Runs in the page; `small` and `slow` are the two folders. Every answer goes into one object.
constexpr std::string_view page_script = R"js(
const b = window.kestrix;
const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error }));
const req = (path) => ({ mode: 'folder', path, include: '', exclude: '', recursive: false });
// The page asks for the version as its modules start; the answer is a round trip of its own.
const versionShown = () => document.getElementById('version')?.textContent !== 'Version';
for (const start = Date.now(); !versionShown() && Date.now() - start < 5000; )
  await new Promise((resolve) => setTimeout(resolve, 10));
const out = {
  styleRules: [...document.styleSheets].map((sheet) => sheet.cssRules.length),
  pageVersion: document.getElementById('version')?.textContent,
};
out.version = await b.invoke('version');

const events = [];
await b.listen('scan-progress', (payload) => events.push(payload));
out.small = await b.invoke('scan', { req: req(small) });
out.smallEvents = events.splice(0);

const slowScan = b.invoke('scan', { req: req(slow) });
await new Promise((resolve) => {
  const timer = setInterval(() => { if (events.length) { clearInterval(timer); resolve(); } }, 1);
});
out.cancel = await b.invoke('cancel_scan');
out.slow = await slowScan;
out.slowEventRows = events.reduce((n, e) => n + e.rows.length, 0);

out.missingArgument = await settle(b.invoke('scan', {}));
out.unknown = await settle(b.invoke('no_such_command'));
out.notFound = await settle(b.invoke('show_in_folder', { req: req(small), file: 'gone.xktc' }));
out.versionAfterErrors = await b.invoke('version');
out.fetch = await fetch('app.js').then(() => 'allowed', () => 'blocked');
out.font = await new FontFace('probe', 'url(tessera/fonts/NotoSans-SemiBold.ttf)').load()
  .then(() => 'loaded', (e) => String(e));
return JSON.stringify(out);
)js";

// Starts a check that the closing window abandons.
constexpr std::string_view abandon_script = R"js(
const b = window.kestrix;
let seen = false;
await b.listen('scan-progress', () => { seen = true; });
b.invoke('scan', { req: { mode: 'folder', path: slow, include: '', exclude: '', recursive: false } });
await new Promise((resolve) => { const timer = setInterval(() => { if (seen) { clearInterval(timer); resolve(); } }, 1); });
return 'running';
)js";

// State of one run, handed as a raw pointer to each callback in turn. It lives on the test's
// stack, which works because run_window does not return to the test until the window is gone.
struct WindowRun {
    fs::path small;
    fs::path slow;
    fs::path snapshot;
    // Stays empty unless the page script ran to its end; holds the JSON text that script returned.
    std::optional<std::string> answer;
    std::optional<std::string> abandoned;
    // An empty text means that no step failed.
    std::string failure;
    GtkWindow* window = nullptr;
};

// Both the callback chain and the watchdog end the run through here. Clearing the pointer makes a
// second call do nothing instead of destroying a dead window.
void close_window(WindowRun& run) {
    if (run.window != nullptr) gtk_widget_destroy(GTK_WIDGET(run.window));
    run.window = nullptr;
}

// Each key becomes a variable of that name inside the script, which is how the scripts get to use
// small and slow. g_variant_dict_end returns a floating reference, so every script call builds its
// own dictionary rather than sharing one.
GVariant* folder_arguments(const WindowRun& run) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "small", "s", run.small.c_str());
    g_variant_dict_insert(&args, "slow", "s", run.slow.c_str());
    return g_variant_dict_end(&args);
}

// Last link of the chain. The script returns after the first progress event without awaiting its
// scan, so the window closes here while the check of the slow folder is still under way.
void on_abandon_started(GObject* view, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<WindowRun*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // A null value means the script threw or could not run, and then the error is set; exactly one
    // of the two has to be released.
    if (value == nullptr) {
        run.failure = std::string("abandon script: ") + error->message;
        g_error_free(error);
    } else {
        gchar* text = jsc_value_to_string(value);
        run.abandoned = text;
        g_free(text);
        g_object_unref(value);
    }
    // Reached after success and failure alike, since nothing follows that could still end the run.
    close_window(run);
}

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<WindowRun*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (surface != nullptr) {
        cairo_surface_write_to_png(surface, run.snapshot.c_str());
        cairo_surface_destroy(surface);
    } else {
        // A failed snapshot is noted but does not stop the chain: the script started below is what
        // leads to the window being closed.
        run.failure = std::string("snapshot: ") + error->message;
        g_error_free(error);
    }
    // The script text is a string_view, so its length is passed along. The three null arguments
    // are the script world, the source URI and the cancellable; the default world is the page's
    // own, where window.kestrix is visible.
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), abandon_script.data(),
                                                   static_cast<gssize>(abandon_script.size()), folder_arguments(run),
                                                   nullptr, nullptr, nullptr, on_abandon_started, &run);
}

// WebKit calls this once the promise of the page script has settled, so all awaits in that script
// are over. On success the chain goes on to the snapshot; on failure it ends here by closing the
// window.
void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<WindowRun*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        run.failure = std::string("page script: ") + error->message;
        g_error_free(error);
        return close_window(run);
    }
    gchar* text = jsc_value_to_string(value);
    run.answer = text;
    g_free(text);
    g_object_unref(value);
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, on_snapshot, &run);
}

// Starts the chain and returns at once, leaving the main loop free to serve the page. From here
// control passes through on_script_done, on_snapshot and on_abandon_started, each of which starts
// the next asynchronous call or closes the window.
void drive_page(WindowRun& run, GtkWindow* window, WebKitWebView* view) {
    run.window = window;
    webkit_web_view_call_async_javascript_function(view, page_script.data(), static_cast<gssize>(page_script.size()),
                                                   folder_arguments(run), nullptr, nullptr, nullptr, on_script_done,
                                                   &run);
}

TEST(Window, RunsChecksFromItsPageThroughTheBridgeAndClosesDuringOne) {
    TempDir dir;
    WindowRun run;
    run.small = dir.make_dir("small");
    dir.write("small/a.xktc", "plain data");
    dir.write("small/b.gsd", "more plain data");
    // Has a type that is not checked: it must show up in other_types and not in total.
    dir.write("small/readme.txt", "not checked");
    run.slow = dir.make_dir("slow");
    // Enough files that the cancel sent after the first progress event arrives before the check is
    // through. With a handful of files the scan could finish first and report cancelled as false.
    for (int i = 0; i < 5000; ++i) dir.write("slow/f" + std::to_string(i) + ".xktc", "x");
    run.snapshot = fs::path(KESTRIX_BINARY_DIR) / "gui-window.png";
    // Removes the picture of an earlier run, so that it cannot pass for the one taken now.
    fs::remove(run.snapshot);

    // Nothing a headless test can click may leave it hanging: it gives up after a while.
    const guint watchdog = g_timeout_add_seconds(
        120,
        [](gpointer data) {
            auto& r = *static_cast<WindowRun*>(data);
            r.failure = "the page did not finish";
            close_window(r);
            return G_SOURCE_REMOVE;
        },
        &run);

    WindowSeam seam;
    // The lambda holds a reference to run, so run must outlive the seam's use in run_window.
    seam.on_page_loaded = [&run](GtkWindow* window, WebKitWebView* view) { drive_page(run, window, view); };
    EXPECT_EQ(run_window(seam), 0);
    g_source_remove(watchdog);

    // Checked before the answer is parsed, so that a script error or a timeout is reported by its
    // own text rather than as missing JSON.
    ASSERT_EQ(run.failure, "");
    ASSERT_TRUE(run.answer);
    const Json out = Json::parse(*run.answer);

    // The page's own script and styles came over the scheme and its script reached the bridge.
    EXPECT_EQ(out["pageVersion"], "Version 2026-12-08");
    // Without this check the loop below would pass on a page that loaded no style sheet at all.
    EXPECT_FALSE(out["styleRules"].empty());
    for (const auto& rules : out["styleRules"]) EXPECT_GT(rules.get<int>(), 0);
    EXPECT_EQ(out["version"], "2026-12-08");
    // Asked after three rejected commands: an error answer must leave the bridge usable.
    EXPECT_EQ(out["versionAfterErrors"], "2026-12-08");

    const Json& small = out["small"];
    EXPECT_EQ(small["total"], 2);
    EXPECT_EQ(small["cancelled"], false);
    EXPECT_EQ(small["other_types"], 1);
    // Has to stop the test on a mismatch, because the next line indexes the first row.
    ASSERT_EQ(small["rows"].size(), 2u);
    EXPECT_EQ(small["rows"][0]["file"], "a.xktc");
    // Joins the rows of all progress events in the order they came. The result must equal the rows
    // of the final answer, so no row may be lost, repeated or reordered on the way.
    Json event_rows = Json::array();
    for (const auto& event : out["smallEvents"]) {
        EXPECT_EQ(event["total"], 2);
        for (const auto& row : event["rows"]) event_rows.push_back(row);
    }
    EXPECT_EQ(event_rows, small["rows"]);

    const Json& slow = out["slow"];
    EXPECT_EQ(out["cancel"], nullptr);
    EXPECT_EQ(slow["cancelled"], true);
    // The total counts the files found, not those checked, so it stays 5000 after a cancel while
    // rows holds just what was done by then.
    EXPECT_EQ(slow["total"], 5000);
    EXPECT_LT(slow["rows"].size(), 5000u);
    // Fewer rows may have been announced than the answer holds, but never more: an announced row
    // must also be in the answer.
    EXPECT_LE(out["slowEventRows"].get<std::size_t>(), slow["rows"].size());

    // The script's settle helper turns a rejected promise into an object with an error field, so
    // these are the exact texts the page would get.
    EXPECT_EQ(out["missingArgument"]["error"], "Command \"scan\": missing argument \"req\"");
    EXPECT_EQ(out["unknown"]["error"], "Unknown command: \"no_such_command\"");
    EXPECT_EQ(out["notFound"]["error"], "Not found: " + (run.small / "gone.xktc").string());
    // The page may load its own font but may not fetch, even a file that it loads as a script.
    EXPECT_EQ(out["fetch"], "blocked");
    EXPECT_EQ(out["font"], "loaded");

    std::error_code ec;
    EXPECT_GT(fs::file_size(run.snapshot, ec), 0u) << run.snapshot;
    // The window closed while a check ran, and run_window came back all the same.
    EXPECT_EQ(run.abandoned, "running");
}


// The native dialogs, answered the way a user would: the test finds each dialog among the
// application's windows, looks at it, and presses its buttons.
struct DialogStep {
    std::string_view script;                 // invokes one command, returns its answer as text
    std::function<bool(GtkWindow*)> answer;  // false while the dialog is not ready yet
};

// Shared by two parties on the main loop: the script chain, which moves current forward, and
// poll_dialogs, which reads it to choose who answers a dialog.
struct DialogRun {
    std::vector<DialogStep> steps;
    std::size_t current = 0;
    std::vector<std::string> results;
    // A dialog may still be listed after its response, so the ones dealt with are remembered and
    // not answered twice.
    std::vector<GtkWindow*> answered;
    // Builds the script variables anew for each step; a plain function pointer, so the lambda
    // stored here cannot capture and gets the run as its argument.
    GVariant* (*arguments)(const DialogRun&) = nullptr;
    fs::path folder;
    std::string failure;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

// GTK gives null while the chooser has no current folder. That becomes an empty text, which the
// answers below take as "not ready yet".
std::string current_folder(GtkFileChooser* chooser) {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    std::string text = folder != nullptr ? folder : "";
    g_free(folder);
    return text;
}

std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f != nullptr; f = f->next) names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    // Frees the list alone; the filters and their names belong to the chooser, and the names were
    // copied above.
    g_slist_free(filters);
    return names;
}

// Declared ahead because this function and on_dialog_step_done start each other in turn.
void run_dialog_step(DialogRun& run);

void on_dialog_step_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<DialogRun*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        run.failure = error->message;
        g_error_free(error);
        gtk_widget_destroy(GTK_WIDGET(run.window));
        return;
    }
    gchar* text = jsc_value_to_string(value);
    run.results.emplace_back(text);
    g_free(text);
    g_object_unref(value);
    // Must come before the next step starts, or the poller would hand the next dialog to the
    // answer of the step just finished.
    ++run.current;
    run_dialog_step(run);
}

void run_dialog_step(DialogRun& run) {
    // All steps are done, so closing the window lets run_window return.
    if (run.current == run.steps.size()) {
        gtk_widget_destroy(GTK_WIDGET(run.window));
        return;
    }
    const std::string_view script = run.steps[run.current].script;
    webkit_web_view_call_async_javascript_function(run.view, script.data(), static_cast<gssize>(script.size()),
                                                   run.arguments(run), nullptr, nullptr, nullptr, on_dialog_step_done,
                                                   &run);
}

// Runs on a timer because a step's script does not finish until its dialog is answered, so the
// script chain cannot do it.
gboolean poll_dialogs(gpointer data) {
    auto& run = *static_cast<DialogRun*>(data);
    // Between the last result and the removal of the timer there is no step left to index.
    if (run.current >= run.steps.size()) return G_SOURCE_CONTINUE;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        auto* dialog = GTK_WINDOW(w->data);
        // The main window is a toplevel too, but not a dialog.
        if (!GTK_IS_DIALOG(dialog) || !gtk_widget_get_visible(GTK_WIDGET(dialog))) continue;
        if (std::ranges::find(run.answered, dialog) != run.answered.end()) continue;
        // An answer of false leaves the dialog unmarked, and the next tick tries again.
        if (run.steps[run.current].answer(dialog)) run.answered.push_back(dialog);
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

// The start is a quoted file name with blanks around it, so the chooser must open in the folder
// that holds a.xktc.
constexpr std::string_view pick_folder_script =
    "return JSON.stringify(await window.kestrix.invoke('pick_folder', { start: ' \"' + folder + '/a.xktc\" ' }));";
constexpr std::string_view pick_file_script =
    "return JSON.stringify(await window.kestrix.invoke('pick_file', { start: folder }));";
constexpr std::string_view confirm_script = "return JSON.stringify(confirm('Sure?'));";
// The first name begins with "=" to trigger the formula guard, and the null size must become an
// empty field.
constexpr std::string_view export_script = R"js(
const rows = [{ status: 'suspicious', file: '=a.xktc', file_type: 'XKTC', size_bytes: 10 },
              { status: 'ok', file: 'b.gsd', file_type: 'GSD', size_bytes: null }];
return JSON.stringify(await window.kestrix.invoke('export_csv', { rows, start: folder }));
)js";

TEST(Window, NativeDialogsOpenWhereTheStartSaysAndAnswerThePage) {
    TempDir dir;
    const fs::path folder = dir.make_dir("checked");
    const fs::path file = dir.write("checked/a.xktc", "data");

    struct Seen {
        GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
        std::string folder;
        std::vector<std::string> filters;
        std::string name;
    };
    std::vector<Seen> seen;
    std::vector<std::string> boxes;
    // Records a chooser as it was opened, so it has to run before the answer changes anything. The
    // suggested name is read for save dialogs alone, as the other kinds have no name entry.
    const auto look = [&seen](GtkFileChooser* chooser) {
        std::string name;
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gchar* current = gtk_file_chooser_get_current_name(chooser);
            name = current;
            g_free(current);
        }
        seen.push_back({.action = gtk_file_chooser_get_action(chooser),
                        .folder = current_folder(chooser),
                        .filters = filter_names(chooser),
                        .name = name});
    };

    DialogRun run;
    run.folder = folder;
    run.arguments = [](const DialogRun& r) {
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        g_variant_dict_insert(&args, "folder", "s", r.folder.c_str());
        return g_variant_dict_end(&args);
    };
    // The order counts: results are compared by position, and each answer accepts just the kind of
    // dialog its own script opens.
    run.steps = {
        {pick_folder_script,
         [&](GtkWindow* dialog) {
             if (!GTK_IS_FILE_CHOOSER(dialog)) return false;
             auto* chooser = GTK_FILE_CHOOSER(dialog);
             if (current_folder(chooser).empty()) return false;
             look(chooser);
             gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
             return true;
         }},
        {pick_file_script,
         [&](GtkWindow* dialog) {
             if (!GTK_IS_FILE_CHOOSER(dialog)) return false;
             auto* chooser = GTK_FILE_CHOOSER(dialog);
             if (current_folder(chooser).empty()) return false;
             // Selecting takes effect once the chooser has read the folder, so it is repeated on
             // each tick until the file name can be read back.
             gtk_file_chooser_select_filename(chooser, file.c_str());
             gchar* chosen = gtk_file_chooser_get_filename(chooser);
             if (chosen == nullptr) return false;  // the folder is still being read
             g_free(chosen);
             look(chooser);
             gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
             return true;
         }},
        {export_script,
         [&](GtkWindow* dialog) {
             if (!GTK_IS_FILE_CHOOSER(dialog)) return false;
             auto* chooser = GTK_FILE_CHOOSER(dialog);
             if (current_folder(chooser).empty()) return false;
             look(chooser);
             // Replaces the suggested name after look has stored it; the export must then go to
             // exported.csv.
             gtk_file_chooser_set_current_name(chooser, "exported.csv");
             gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
             return true;
         }},
        {confirm_script,
         [&](GtkWindow* dialog) {
             if (!GTK_IS_MESSAGE_DIALOG(dialog)) return false;
             boxes.push_back(gtk_window_get_title(dialog));
             gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
             return true;
         }},
        {confirm_script,
         [&](GtkWindow* dialog) {
             if (!GTK_IS_MESSAGE_DIALOG(dialog)) return false;
             gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
             return true;
         }},
    };

    const guint poller = g_timeout_add(20, poll_dialogs, &run);
    const guint watchdog = g_timeout_add_seconds(
        120,
        [](gpointer data) {
            auto& r = *static_cast<DialogRun*>(data);
            r.failure = "the dialogs did not finish";
            if (r.window != nullptr) gtk_widget_destroy(GTK_WIDGET(r.window));
            r.window = nullptr;
            return G_SOURCE_REMOVE;
        },
        &run);
    WindowSeam seam;
    seam.on_page_loaded = [&run](GtkWindow* window, WebKitWebView* view) {
        // Both pointers must be set before the first step, which runs its script in view and may
        // close window.
        run.window = window;
        run.view = view;
        run_dialog_step(run);
    };
    EXPECT_EQ(run_window(seam), 0);
    // The poller never ends by itself and points to run, so it is removed before run goes out of
    // scope.
    g_source_remove(poller);
    g_source_remove(watchdog);

    ASSERT_EQ(run.failure, "");
    // Three choosers were recorded; the two confirm boxes do not pass through look.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_EQ(seen[0].folder, folder.string());
    EXPECT_EQ(seen[1].action, GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_EQ(seen[1].folder, folder.string());
    EXPECT_EQ(seen[1].filters, (std::vector<std::string>{"NORLITH files", "All files"}));
    EXPECT_EQ(seen[2].action, GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_EQ(seen[2].folder, folder.string());
    EXPECT_EQ(seen[2].filters, (std::vector<std::string>{"CSV report"}));
    EXPECT_EQ(seen[2].name, "kestrix-report.csv");

    const fs::path exported = folder / "exported.csv";
    // One result per step, each as JSON text: the cancelled folder choice is null, paths are
    // quoted strings, and the two confirms are true and false.
    EXPECT_EQ(run.results, (std::vector<std::string>{"null", Json(file.string()).dump(),
                                                      Json(exported.string()).dump(), "true", "false"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"Kestrix Guard"});
    // The file begins with a UTF-8 byte order mark. Status suspicious is written as
    // potential_risk_detected and ok as security_check_passed, "=a.xktc" gets a leading
    // apostrophe, and the null size leaves nothing after the last comma.
    EXPECT_EQ(testing::read_file(exported), "\xEF\xBB\xBF"
                                            "status,file,type,size_bytes\n"
                                            "potential_risk_detected,'=a.xktc,XKTC,10\n"
                                            "security_check_passed,b.gsd,GSD,\n");
}

}  // namespace
}  // namespace kestrix::gui
