// The page in the real window under a virtual display: real WebKit, the real backend and
// real files. Each phase is a script that drives the page through its own elements, as a
// user would, and returns what the page then shows. Only the native dialogs, which nobody
// can click here, are answered by the test; what they answer still goes through the page's
// browse and export code and the backend's commands.
#include "gui/gtk/window_seam.h"
#include "report/json.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>

#include <deque>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using report::Json;
using testing::TempDir;

// Shared by every phase: waits poll the page's own texts, never the script's state.
constexpr std::string_view helpers = R"js(
const $ = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const wait = async (what, done, ms = 60000) => {
  const start = Date.now();
  while (!done()) {
    if (Date.now() - start > ms) throw new Error('timed out waiting for ' + what);
    await pause(10);
  }
};
const statusKind = () => $('status-icon').getAttribute('class').replace(/.*fc-status-/, '');
const status = () => ({ kind: statusKind(), text: $('status-text').textContent });
const idle = () => $('cancel').hidden && statusKind() !== 'busy';
const dataRows = () => [...$('rows').children].filter((tr) => tr.hasAttribute('aria-rowindex'));
const files = () => dataRows().map((tr) => tr.children[1].firstChild.textContent);
const counts = () => Object.fromEntries(['suspicious', 'unreadable', 'ok', 'not-supported', 'not-checked']
  .map((s) => [s, $('count-' + s).textContent]));
const press = (el) => el.click();
const type = (id, value) => {
  $(id).value = value;
  $(id).dispatchEvent(new Event('input', { bubbles: true }));
};
const checkAndWait = async (id) => {
  press($(id));
  await wait('the check to start', () => !idle());
  await wait('the check to end', idle);
};
)js";

// One step of a test. The script is the body of an async function and has to return a JSON string;
// the name also goes into the failure message and the file name of the snapshot.
struct Phase {
    std::string name;
    std::string script;
    // Used from the front, one for each dialog the phase opens, whatever kind of dialog it is, so
    // the order has to match the script's.
    std::deque<fs::path> dialog_answers;
};

// The state that the callbacks of one run share through a plain pointer. It has to stay in place
// until the window's main loop has ended.
struct PageRun {
    std::vector<Phase> phases;
    // Index of the phase to start next. While a phase runs it has already moved on, so the running
    // phase is at next - 1.
    std::size_t next = 0;
    // What is left of the running phase's answers; the start of the next phase overwrites it.
    std::deque<fs::path> dialog_answers;
    std::vector<Json> answers;
    // Empty as long as nothing went wrong. A failure closes the window, so the phases after it
    // leave no answers.
    std::string failure;
    // Null before the page has loaded and again once the window is destroyed.
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

// Answers the dialogs from the phase's list; everything else goes to the real desktop.
class AnsweringDesktop : public Desktop {
public:
    // The run is held by reference and has to outlive this desktop.
    AnsweringDesktop(std::shared_ptr<Desktop> inner, PageRun& run) : inner_(std::move(inner)), run_(run) {}
    void post(std::function<void()> task) override { inner_->post(std::move(task)); }
    void run_blocking(std::function<void()> work) override { inner_->run_blocking(std::move(work)); }
    void emit(std::string_view event, const Json& payload) override { inner_->emit(event, payload); }
    // The suggested start folder is ignored and the answer is given before this call returns, so
    // the page's code gets its path without any dialog opening.
    void pick_folder(const std::optional<fs::path>&, PathAnswer answer) override { answer(take()); }
    void pick_file(const std::optional<fs::path>&, PathAnswer answer) override { answer(take()); }
    void pick_save(const std::optional<fs::path>&, SaveAnswer answer) override { answer(take()); }
    void show_item(const fs::path& target, ShowAnswer answer) override { inner_->show_item(target, std::move(answer)); }

private:
    // Takes the next path off the queue. An empty queue gives nullopt, an answer without a path,
    // so a dialog the phase did not plan for cannot hang the run.
    std::optional<fs::path> take() {
        if (run_.dialog_answers.empty()) return std::nullopt;
        fs::path path = run_.dialog_answers.front();
        run_.dialog_answers.pop_front();
        return path;
    }
    std::shared_ptr<Desktop> inner_;
    PageRun& run_;
};

// Ends the run from any callback. The pointer is cleared so that a second call, say from the
// watchdog after a failure, does not destroy the window twice.
void close_window(PageRun& run) {
    if (run.window != nullptr) gtk_widget_destroy(GTK_WIDGET(run.window));
    run.window = nullptr;
}

// Declared early because the steps form a ring: a phase starts its script, the script's end asks
// for a snapshot, and the snapshot starts the next phase.
void run_next_phase(PageRun& run);

// Saves the picture of the phase that just ended and only then starts the next one, so the picture
// cannot show the next phase's changes.
void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<PageRun*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (surface == nullptr) {
        run.failure = std::string("snapshot: ") + error->message;
        g_error_free(error);
        return close_window(run);
    }
    // The step back by one is needed because run_next_phase advanced the index when it started
    // this phase.
    const fs::path png = fs::path(KESTRIX_BINARY_DIR) / ("ui-" + run.phases[run.next - 1].name + ".png");
    cairo_surface_write_to_png(surface, png.c_str());
    cairo_surface_destroy(surface);
    run_next_phase(run);
}

// Receives the script's result. An error thrown in the script, such as a wait that timed out,
// arrives here as a null value with the error set, and its message becomes the run's failure.
void on_phase_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<PageRun*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        run.failure = "phase " + run.phases[run.next - 1].name + ": " + error->message;
        g_error_free(error);
        return close_window(run);
    }
    gchar* text = jsc_value_to_string(value);
    // Parsing is told not to throw, as an exception would have to pass through the C frames of the
    // main loop. Text that is no JSON is stored as a discarded value, which then fails the
    // comparisons.
    run.answers.push_back(Json::parse(text, nullptr, false));
    g_free(text);
    g_object_unref(value);
    // The run goes on from on_snapshot; nothing here waits for the picture.
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, on_snapshot, &run);
}

void run_next_phase(PageRun& run) {
    // With no phase left, closing the window is what ends a run that went well.
    if (run.next == run.phases.size()) return close_window(run);
    Phase& phase = run.phases[run.next++];
    // Replaces the list, so answers the last phase did not use cannot slip into this one.
    run.dialog_answers = phase.dialog_answers;
    // Each call is a function of its own, so the helpers have to be put in front every time and
    // their names do not clash. The page itself stays loaded: fields, lists and open panels carry
    // over from phase to phase.
    const std::string body = std::string(helpers) + phase.script;
    webkit_web_view_call_async_javascript_function(run.view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_phase_done, &run);
}

// Runs the phases in one window and returns each phase's answer.
std::vector<Json> drive(std::vector<Phase> phases, std::string& failure) {
    // Lives on this stack frame while the callbacks hold its address, which works because
    // run_window blocks until the window's loop is over.
    PageRun run;
    run.phases = std::move(phases);
    // Bounds the whole run. The waits in the scripts give up on their own after 60 seconds or
    // less, so this is for a page that no longer answers at all.
    const guint watchdog = g_timeout_add_seconds(
        240,
        [](gpointer data) {
            auto& r = *static_cast<PageRun*>(data);
            r.failure = "the page did not finish";
            close_window(r);
            return G_SOURCE_REMOVE;
        },
        &run);
    WindowSeam seam;
    // Puts the answering desktop around the real one, so posting, events and blocking work still
    // take their usual way.
    seam.wrap_desktop = [&run](std::shared_ptr<Desktop> inner) {
        return std::make_shared<AnsweringDesktop>(std::move(inner), run);
    };
    // Scripts can only run once the page is there, so the first phase starts from here and each
    // later one from the callback of the one before.
    seam.on_page_loaded = [&run](GtkWindow* window, WebKitWebView* view) {
        run.window = window;
        run.view = view;
        run_next_phase(run);
    };
    EXPECT_EQ(run_window(seam), 0);
    g_source_remove(watchdog);
    failure = run.failure;
    return run.answers;
}

// An index past the end gives an empty object instead of reading outside the vector.
Json answer_of(const std::vector<Json>& answers, std::size_t i) {
    return i < answers.size() ? answers[i] : Json::object();
}

// What the real program prints when bash runs `command` with `kestrix` standing for it.
std::string pasted_into_bash(const TempDir& dir, const std::string& command) {
    // The command goes into a file as it stands, so bash is the only shell that reads its quoting.
    // The function passes "$@" on, which keeps every argument whole, spaces and newlines included.
    const fs::path script =
        dir.write("pasted.sh", "kestrix() { '" + std::string(KESTRIX_PROGRAM) + "' \"$@\"; }\n" + command + "\n");
    std::string out;
    // Error output is merged in, so the tests can look for messages as well as results. If the
    // pipe cannot be opened the text stays empty and the searches for a file name fail.
    if (std::FILE* pipe = ::popen(("bash " + script.string() + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

// This program, found by the PATH under the name "kestrix" as the installed one is, so that
// the command names it bare and bash runs it through the stand-in above.
class OnPath {
public:
    explicit OnPath(const TempDir& dir) {
        const fs::path bin = dir.make_dir("on-path");
        // The link is resolved first: a link to /proc/self/exe itself would lead each process that
        // follows it to its own program.
        fs::create_symlink(fs::read_symlink("/proc/self/exe"), bin / "kestrix");
        const char* path = std::getenv("PATH");
        // Copied before the variable is changed, since setenv may make the pointer from getenv
        // invalid.
        if (path) old_ = path;
        ::setenv("PATH", (bin.string() + (old_ ? ":" + *old_ : "")).c_str(), 1);
    }
    ~OnPath() {
        // Restores the old value, or removes the variable if there was none; an empty PATH would
        // not be the same as a missing one.
        if (old_) ::setenv("PATH", old_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    // A copy would restore the PATH a second time, and too early.
    OnPath(const OnPath&) = delete;
    OnPath& operator=(const OnPath&) = delete;

private:
    // Empty means that PATH was not set at all.
    std::optional<std::string> old_;
};

TEST(PageWindow, ChecksFiltersSortsCancelsAndShowsTheCommand) {
    TempDir dir;
    // Has to stand before the window is opened, and it is destroyed before the folder its link
    // lies in.
    const OnPath on_path(dir);
    const fs::path small = dir.make_dir("small");
    // The names and lengths are chosen for the sort checks: b10 holds 10 bytes, b2 holds 27 and
    // a.gsd holds 1, so order by size differs from order by name. The .txt file is there to be
    // counted apart.
    dir.write("small/b10.xktc", "plain data");
    dir.write("small/b2.xktc", "plain data, a little longer");
    dir.write("small/sub/a.gsd", "x");
    dir.write("small/readme.txt", "not checked");
    const fs::path many = dir.make_dir("many");
    for (int i = 0; i < 10000; ++i) dir.write("many/f" + std::to_string(i) + ".xktc", "x");
    const fs::path slow = dir.make_dir("slow");
    // Enough files that the check is still running when the script presses cancel.
    for (int i = 0; i < 30000; ++i) dir.write("slow/s" + std::to_string(i) + ".xktc", "x");
    // Three names that a shell would split or expand if the shown command did not quote them: a
    // space, a dollar sign, and a single quote, which cannot stand inside single quotes.
    const fs::path spaced = dir.make_dir("My Data");
    const fs::path dollar = dir.make_dir("a$");
    const fs::path quote = dir.make_dir("it's$");
    dir.write("it's$/probe.xktc", "plain data");
    const fs::path report = dir.path() / "report.csv";
    const fs::path batch = dir.make_dir("batch");
    // The bad entry sits in a ZIP inside the file, so finding it takes a look into the nested
    // archive, and its location has to name both levels.
    const std::string inner = testing::ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    dir.write("batch/evil.xktc", testing::ZipBuilder{}.add("data/inner.zip", inner).build_string());
    dir.write("batch/clean.xktc", testing::ZipBuilder{}.add("readme.txt", "x").build_string());
    dir.write("batch/damaged.xktc", "no zip");

    std::vector<Phase> phases;
    // Looks at the page before anything is chosen. The version text is filled in after loading, so
    // the script waits until it is no longer the bare word.
    phases.push_back({"fresh", R"js(
      await wait('the version', () => $('version').textContent !== 'Version', 5000);
      return JSON.stringify({ status: status(), version: $('version').textContent, hint: $('rows').textContent,
                              command: $('command').value, countsHidden: $('counts').classList.contains('fc-counts-hidden') });
    )js", {}});
    // No browse button is pressed: check-folder has to ask for the folder itself and takes the
    // first answer, the export takes the second. Each sort button is pressed twice to get both
    // directions, except status, which is the order at the start and is reversed by one press.
    // Pressing status once more after the loop leaves the table sorted by status for the filter
    // and export.
    phases.push_back({"result", R"js(
      await checkAndWait('check-folder');
      const out = { status: status(), files: files(), counts: counts(), rowcount: $('results-table').getAttribute('aria-rowcount') };
      out.sorted = {};
      for (const key of ['status', 'file', 'type', 'size']) {
        const button = $('sort-' + key).querySelector('button');
        press(button);
        const once = files();
        if (key === 'status') { out.sorted.statusReversed = once; continue; }
        press(button);
        out.sorted[key] = [once, files()];
      }
      press($('sort-status').querySelector('button'));
      const chip = ['ok', 'unreadable', 'not-supported', 'suspicious'].map((s) => $('chip-' + s)).find((c) => !c.disabled);
      press(chip);
      out.filtered = { files: files(), pressed: chip.getAttribute('aria-pressed'), title: chip.title, count: chip.textContent };
      press($('export-csv'));
      await wait('the export', () => status().text.startsWith('Saved ') || statusKind() === 'error');
      out.exported = status();
      press(chip);
      out.unfiltered = files().length;
      return JSON.stringify(out);
    )js", {small, report}});
    // The bad pattern has to be set back to *.* here, because the field keeps its value and the
    // later phases check folders with it. The empty file field starts no check, so there is no end
    // to wait for and a short pause has to do.
    phases.push_back({"errors", R"js(
      type('fc-include', '/elsewhere/*.xktc');
      await checkAndWait('check-folder');
      const pattern = status();
      const emptied = $('rows').textContent;
      type('fc-include', '*.*');
      press($('tab-file'));
      $('fc-file').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await pause(50);
      const noFile = status();
      press($('tab-folder'));
      return JSON.stringify({ pattern, emptied, noFile });
    )js", {}});
    // Rows are 32 pixels high, so 3200 pixels scroll past 100 of them. Drawing starts 20 rows
    // earlier, at the 81st file, whose row index is 82 because the header row is number 1.
    phases.push_back({"many", R"js(
      press($('browse-folder'));
      await wait('the new path', () => $('fc-folder').value.endsWith('many'));
      await checkAndWait('check-folder');
      $('table-scroll').scrollTop = 3200;
      await wait('the redraw', () => dataRows()[0] && dataRows()[0].getAttribute('aria-rowindex') === '82', 5000);
      const spacers = [...$('rows').children].filter((tr) => !tr.hasAttribute('aria-rowindex'));
      return JSON.stringify({ status: status(), inPage: $('rows').children.length, first: files()[0],
                              spacers: spacers.map((tr) => tr.firstChild.style.height) });
    )js", {many}});
    // Cancels only after the status shows progress, so that some files are already done. The
    // locked fields are read before that, and the cancelling text right after the press, while the
    // check is still winding down.
    phases.push_back({"cancelled", R"js(
      press($('browse-folder'));
      await wait('the new path', () => $('fc-folder').value.endsWith('slow'));
      press($('check-folder'));
      await wait('the first rows', () => status().text.startsWith('Checking\u2026 '));
      const locked = ['fc-folder', 'fc-include', 'tab-file', 'command', 'copy'].filter((id) => $(id).disabled);
      press($('cancel'));
      const cancelling = status();
      await wait('the check to end', idle);
      return JSON.stringify({ locked, cancelling, status: status(), notChecked: $('count-not-checked').textContent,
                              notCheckedShown: !$('chip-not-checked').hidden, rows: dataRows().length });
    )js", {slow}});
    // Picks the three awkward folders in turn and reads the command after each, without running a
    // check. The chips are then all shown with long counts to measure the widest case, and
    // afterwards put back as they were. Half a pixel of slack allows for fractional layout, and
    // the minimum width catches a chip squeezed to nothing.
    phases.push_back({"cli", R"js(
      press($('cli-toggle'));
      const out = { panel: !$('cli-panel').hidden, row: !$('command-row').hidden, commands: [] };
      for (const end of ['My Data', 'a$', "it's$"]) {
        press($('browse-folder'));
        await wait('the new path', () => $('fc-folder').value.endsWith(end));
        out.commands.push({ command: $('command').value, note: $('command-note').hidden ? '' : $('command-note').textContent });
      }
      type('fc-exclude', '%TEMP%\\*');
      out.commands.push({ command: $('command').value, note: $('command-note').textContent });
      // The chips beside the panel, with counts as long as a large check's: one line, all inside the list's width.
      const chips = ['suspicious', 'unreadable', 'ok', 'not-supported', 'not-checked'].map((s) => $('chip-' + s));
      const shown = chips.map((c) => c.hidden);
      const texts = chips.map((c) => c.querySelector('[id^=count-]').textContent);
      chips.forEach((c) => { c.hidden = false; c.querySelector('[id^=count-]').textContent = '100,000'; });
      const head = document.querySelector('.fc-results-head').getBoundingClientRect();
      const boxes = chips.map((c) => c.getBoundingClientRect());
      out.chips = { tops: [...new Set(boxes.map((b) => Math.round(b.top)))].length,
                    inside: boxes.every((b) => b.left >= head.left - 0.5 && b.right <= head.right + 0.5 && b.width > 40),
                    headHeight: Math.round(head.height) };
      chips.forEach((c, i) => { c.hidden = shown[i]; c.querySelector('[id^=count-]').textContent = texts[i]; });
      return JSON.stringify(out);
    )js", {spaced, dollar, quote}});

    // Opens the findings by click and by Enter and closes them by Escape and by the button. The
    // row is looked up by name each time, so the script does not hold on to an element that a
    // redraw has replaced.
    phases.push_back({"details", R"js(
      press($('browse-folder'));
      await wait('the new path', () => $('fc-folder').value.endsWith('batch'));
      await checkAndWait('check-folder');
      const row = (name) => dataRows().find((tr) => tr.children[1].firstChild.textContent === name);
      const out = { before: { hidden: $('details-panel').hidden, expanded: row('evil.xktc').getAttribute('aria-expanded') } };
      press(row('evil.xktc').children[1]);
      const panel = $('details-panel');
      out.opened = { hidden: panel.hidden, title: $('details-title').textContent,
                     items: [...$('details-list').children].map((li) => ({
                       code: li.querySelector('.fc-detail-code').textContent,
                       location: li.querySelector('.fc-detail-location, .fc-detail-whole').textContent,
                       sentence: li.querySelector('.fc-detail-sentence').textContent })),
                     expanded: row('evil.xktc').getAttribute('aria-expanded'),
                     height: panel.getBoundingClientRect().height };
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      // The focus goes back to the list, whose current row is the one the findings were of.
      const table = $('results-table');
      out.escaped = { hidden: panel.hidden,
                      focused: document.activeElement === table && table.getAttribute('aria-activedescendant') === row('evil.xktc').id };
      table.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      out.entered = !panel.hidden;
      press($('details-close'));
      out.closed = panel.hidden;
      press(row('clean.xktc').children[1]);
      out.clean = { hidden: panel.hidden, expanded: row('clean.xktc').getAttribute('aria-expanded') };
      press(row('damaged.xktc').children[1]);
      out.damaged = { title: $('details-title').textContent,
                      code: $('details-list').querySelector('.fc-detail-code').textContent };
      return JSON.stringify(out);
    )js", {batch}});

    std::string failure;
    const std::vector<Json> answers = drive(std::move(phases), failure);
    // Comes before the count, because the message says which phase broke, while the count would
    // only say that answers are missing.
    ASSERT_EQ(failure, "");
    ASSERT_EQ(answers.size(), 7u);

    const Json fresh = answer_of(answers, 0);
    EXPECT_EQ(fresh["status"], (Json{{"kind", "ok"}, {"text", "0 files in list"}}));
    EXPECT_EQ(fresh["version"], "Version 2026-12-08");
    EXPECT_EQ(fresh["hint"], "Choose a folder or a file, then check it.");
    EXPECT_EQ(fresh["command"], "kestrix folder <path> -r");
    EXPECT_EQ(fresh["countsHidden"], true);

    const Json result = answer_of(answers, 1);
    EXPECT_EQ(result["status"]["text"], "3 files in list, 1 file of another type");
    // Three files and the header row. It is an attribute, so it comes as text.
    EXPECT_EQ(result["rowcount"], "4");
    // Numbers in names are compared by value: 2 comes before 10, where plain character order would
    // put b10 first.
    const auto sorted_names = Json::array({"b2.xktc", "b10.xktc", "sub/a.gsd"});
    EXPECT_EQ(result["sorted"]["file"][0], sorted_names);
    EXPECT_EQ(result["sorted"]["file"][1], Json::array({"sub/a.gsd", "b10.xktc", "b2.xktc"}));
    // Both .xktc files are of one type, and the name decides between them: b2, then b10.
    EXPECT_EQ(result["sorted"]["type"][0], Json::array({"sub/a.gsd", "b2.xktc", "b10.xktc"}));
    // By length: 1, 10 and 27 bytes.
    EXPECT_EQ(result["sorted"]["size"][0], Json::array({"sub/a.gsd", "b10.xktc", "b2.xktc"}));
    EXPECT_EQ(result["sorted"]["size"][1], Json::array({"b2.xktc", "b10.xktc", "sub/a.gsd"}));
    EXPECT_EQ(result["filtered"]["pressed"], "true");
    EXPECT_EQ(result["filtered"]["title"], "Click to list all files again.");
    // The path stands between U+2068 and U+2069, which isolate its text direction, so a name
    // cannot reorder the sentence around it.
    EXPECT_EQ(result["exported"], (Json{{"kind", "ok"}, {"text", "Saved \u2068" + report.string() + "\u2069"}}));
    EXPECT_EQ(result["unfiltered"], 3);
    const auto csv = testing::read_file(report);
    ASSERT_TRUE(csv);
    // The file opens with the UTF-8 byte order mark, followed directly by the first column's
    // heading.
    EXPECT_TRUE(csv->starts_with("\xEF\xBB\xBFstatus")) << *csv;
    EXPECT_NE(csv->find("b10.xktc"), std::string::npos) << "export holds the rows the filter hid";

    const Json errors = answer_of(answers, 2);
    EXPECT_EQ(errors["pattern"]["kind"], "error");
    EXPECT_TRUE(errors["pattern"]["text"].get<std::string>().starts_with("Invalid pattern")) << errors.dump();
    // A check that fails on its pattern also clears the list, so the three files of the last phase
    // are not left standing under an error.
    EXPECT_EQ(errors["emptied"], "Choose a folder or a file, then check it.");
    EXPECT_EQ(errors["noFile"], (Json{{"kind", "error"}, {"text", "Choose a file to check."}}));

    const Json many_rows = answer_of(answers, 3);
    EXPECT_EQ(many_rows["status"]["text"], "10,000 files in list");
    // The other rows exist only as the height of the spacer rows.
    EXPECT_LT(many_rows["inPage"].get<int>(), 120) << "only the visible slice is in the page";
    // The 80 rows above the drawn slice, at 32 pixels each.
    EXPECT_EQ(many_rows["spacers"][0], "2560px");
    EXPECT_EQ(many_rows["spacers"][1], "0px");

    const Json cancelled = answer_of(answers, 4);
    EXPECT_EQ(cancelled["locked"].size(), 5u) << "what the check holds fixed is disabled while it runs";
    EXPECT_EQ(cancelled["cancelling"], (Json{{"kind", "busy"}, {"text", "Cancelling\u2026"}}));
    EXPECT_EQ(cancelled["status"]["kind"], "warn");
    std::smatch m;
    // Needs a name of its own: the match keeps iterators into this string and is read after the
    // call.
    const std::string text = cancelled["status"]["text"];
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(Cancelled: ([\d,]+) of 30,000 files checked)"))) << text;
    // The commas have to go first, as stoi stops at the first one and would read 12,288 as 12.
    const int checked = std::stoi(std::regex_replace(m[1].str(), std::regex(","), ""));
    // Where the cancel lands differs from run to run, so the test checks the sum instead: with
    // 12,288 files checked, 17,712 have to be counted as not checked.
    EXPECT_EQ(std::regex_replace(cancelled["notChecked"].get<std::string>(), std::regex(","), ""),
              std::to_string(30000 - checked));
    EXPECT_EQ(cancelled["notCheckedShown"], true);

    const Json cli = answer_of(answers, 5);
    EXPECT_EQ(cli["panel"], true);
    EXPECT_EQ(cli["row"], true);
    const std::string base = dir.path().string() + "/";
    // This window runs on Linux: the command is for a POSIX shell, and no value needs a shell note.
    EXPECT_EQ(cli["commands"][0], (Json{{"command", "kestrix folder '" + base + "My Data' -r"}, {"note", ""}}));
    EXPECT_EQ(cli["commands"][1], (Json{{"command", "kestrix folder '" + base + "a$' -r"}, {"note", ""}}));
    // A single quote is written by closing the quotes, adding an escaped quote and opening them
    // again: it's$ becomes 'it'\''s$'. The dollar sign stays inside the quotes and is not
    // expanded.
    const std::string quoted = "kestrix folder '" + base + "it'\\''s$' -r";
    EXPECT_EQ(cli["commands"][2], (Json{{"command", quoted}, {"note", ""}}));
    // The exclude pattern is added to the command for the last folder. Within single quotes bash
    // leaves the percent signs, the backslash and the star alone.
    EXPECT_EQ(cli["commands"][3], (Json{{"command", quoted + " -x '%TEMP%\\*'"}, {"note", ""}}));
    EXPECT_EQ(cli["chips"]["tops"], 1) << "the chips beside the panel stay on one line: " << cli["chips"].dump();
    EXPECT_EQ(cli["chips"]["inside"], true) << cli["chips"].dump();

    // The command as the page shows it, pasted into bash, checks the folder the page checked.
    const std::string out = pasted_into_bash(dir, cli["commands"][2]["command"]);
    // The probe file lies only in the folder with the quote and the dollar sign, so seeing its
    // name proves that bash passed on the right path.
    EXPECT_NE(out.find("probe.xktc"), std::string::npos) << out;
    EXPECT_NE(out.find("kestrix: 1 files"), std::string::npos) << out;

    // A row with findings opens them in the page and closes them again.
    const Json got = answer_of(answers, 6);
    EXPECT_EQ(got["before"], (Json{{"hidden", true}, {"expanded", "false"}}));
    EXPECT_EQ(got["opened"]["hidden"], false);
    EXPECT_EQ(got["opened"]["title"], "What was found in \u2068evil.xktc\u2069");
    EXPECT_EQ(got["opened"]["expanded"], "true");
    EXPECT_GT(got["opened"]["height"].get<double>(), 40.0) << "the panel is laid out, not only unhidden";
    // One entry gives two findings, one for its path and one for its .dll ending.
    ASSERT_EQ(got["opened"]["items"].size(), 2u) << got.dump();
    EXPECT_EQ(got["opened"]["items"][0]["code"], "name-traversal");
    EXPECT_EQ(got["opened"]["items"][0]["location"], "data/inner.zip > ../evil.dll");
    EXPECT_TRUE(got["opened"]["items"][0]["sentence"].get<std::string>().starts_with("An entry name climbs out"));
    EXPECT_EQ(got["opened"]["items"][1]["code"], "dangerous-extension");
    EXPECT_EQ(got["escaped"], (Json{{"hidden", true}, {"focused", true}}));
    EXPECT_EQ(got["entered"], true);
    EXPECT_EQ(got["closed"], true);
    // The attribute is missing altogether here, which gives null; a closed row that has findings
    // says "false" instead.
    EXPECT_EQ(got["clean"], (Json{{"hidden", true}, {"expanded", nullptr}})) << "a clean file has nothing to open";
    EXPECT_EQ(got["damaged"], (Json{{"title", "Why this file could not be checked: \u2068damaged.xktc\u2069"},
                                    {"code", "no-zip-structure"}}));
}

// Names nobody here chose, picked through the dialog: the check gets the very paths, and
// every place that shows them shows their controls and marks as symbols.
TEST(PageWindow, ChecksHostileNamesPickedThroughTheDialogAsTheyAre) {
    TempDir dir;
    const OnPath on_path(dir);
    // The right-to-left override, which makes a display draw what follows it backwards: cod.xktc
    // would look like ctkx.doc.
    const std::string rlo = "\u202e";
    const fs::path folder = dir.make_dir("sub\nA");
    dir.make_dir("subA");  // what a text field would have made of it
    const std::string evil = testing::ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    const fs::path risky = dir.write("sub\nA/risk_" + rlo + "cod.xktc", evil);
    dir.write("sub\nA/two\nlines.xktc", testing::ZipBuilder{}.add("a.txt", "x").build_string());
    // The byte FF is not valid UTF-8, and neither is FE in the sibling folder, so both names are
    // shown as raw and U+FFFD. Only the folder picked here holds a file, so going by the shown
    // text could not be relied on to find it.
    const fs::path raw = dir.make_dir("raw\xff");
    dir.make_dir("raw\xfe");
    dir.write("raw\xff/inside.xktc", testing::ZipBuilder{}.add("a.txt", "x").build_string());

    std::vector<Phase> phases;
    // Both sub folders end in A, so the wait alone does not tell them apart; the file count
    // checked below does. The names are the inner elements of their cells, so the press goes to
    // the parent.
    phases.push_back({"hostile-names", R"js(
      await wait('the version', () => $('version').textContent !== 'Version', 5000);
      press($('cli-toggle'));
      press($('browse-folder'));
      await wait('the new path', () => $('fc-folder').value.endsWith('A'));
      await checkAndWait('check-folder');
      const rows = dataRows().map((tr) => tr.children[1].firstChild);
      const row = rows.find((el) => el.textContent.startsWith('risk_'));
      press(row.parentNode);
      return JSON.stringify({ field: $('fc-folder').value, status: status(), files: files(),
                              titles: rows.map((el) => el.title), command: $('command').value,
                              heading: $('details-title').textContent });
    )js", {folder}});
    // Runs in the same window on a single file, whose own name and whose folder's name both hold a
    // control character.
    phases.push_back({"hostile-file", R"js(
      press($('tab-file'));
      press($('browse-file'));
      await wait('the new path', () => $('fc-file').value.endsWith('.xktc'));
      await checkAndWait('check-file');
      return JSON.stringify({ field: $('fc-file').value, status: status(), files: files(), command: $('command').value });
    )js", {risky}});
    phases.push_back({"raw-bytes", R"js(
      press($('tab-folder'));
      press($('browse-folder'));
      await wait('the new path', () => $('fc-folder').value.endsWith('\ufffd'));
      await checkAndWait('check-folder');
      return JSON.stringify({ status: status(), files: files() });
    )js", {raw}});

    std::string failure;
    const std::vector<Json> answers = drive(std::move(phases), failure);
    ASSERT_EQ(failure, "");
    ASSERT_EQ(answers.size(), 3u);
    const std::string base = dir.path().string() + "/";
    // The override is spelled out between angle brackets, so a reader sees that it is there and
    // the letters after it keep their order.
    const std::string shown_name = "risk_\u27e8U+202E\u27e9cod.xktc";

    const Json folder_run = answer_of(answers, 0);
    // The newline is shown as the symbol U+240A.
    EXPECT_EQ(folder_run["field"], base + "sub\u240aA");
    // Two files can only come from the folder with the newline in its name, as subA is empty.
    EXPECT_EQ(folder_run["status"]["text"], "2 files in list") << folder_run.dump();
    EXPECT_EQ(folder_run["files"], Json::array({shown_name, "two\u240alines.xktc"}));
    EXPECT_EQ(folder_run["titles"], Json::array({"\u2068" + shown_name + "\u2069", "\u2068two\u240alines.xktc\u2069"}));
    EXPECT_EQ(folder_run["heading"], "What was found in \u2068" + shown_name + "\u2069");
    // The newline is written as $'\n' between two quoted parts, so the command stays on one line
    // and bash still joins the parts into a single argument.
    const std::string command = "kestrix folder '" + base + "sub'$'\\n''A' -r";
    EXPECT_EQ(folder_run["command"], command);

    const Json file_run = answer_of(answers, 1);
    EXPECT_EQ(file_run["field"], base + "sub\u240aA/" + shown_name);
    // The kind tells that the check went through, not what it found: this file carries a finding
    // and the status is still ok.
    EXPECT_EQ(file_run["status"]["kind"], "ok") << file_run.dump();
    EXPECT_EQ(file_run["files"], Json::array({shown_name}));
    // The override is given as its three UTF-8 bytes in octal: E2 80 AE is 342 200 256.
    EXPECT_EQ(file_run["command"], "kestrix file '" + base + "sub'$'\\n''A/risk_'$'\\342\\200\\256''cod.xktc'");

    const Json raw_run = answer_of(answers, 2);
    // The one file shows that the picked path reached the check byte for byte, though the field
    // could only show a replacement character for its last byte.
    EXPECT_EQ(raw_run["status"]["text"], "1 file in list") << raw_run.dump();
    EXPECT_EQ(raw_run["files"], Json::array({"inside.xktc"}));

    // The commands as the page shows them, pasted into bash, check what the page checked.
    for (const Json* run : {&folder_run, &file_run}) {
        const std::string out = pasted_into_bash(dir, (*run)["command"]);
        // The program prints the name with the real override character, so the search uses the raw
        // name and not the form the page shows.
        EXPECT_NE(out.find("risk_" + rlo + "cod.xktc"), std::string::npos) << out;
        EXPECT_NE(out.find("potential risk detected"), std::string::npos) << out;
        EXPECT_EQ(out.find("Path not found"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace kestrix::gui
