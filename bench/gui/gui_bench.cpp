// What a large result costs the window: the progress batches of a fast check, the UI
// thread's share of an export (reading and checking the page's rows), and the answer to a
// scan (its JSON text). Usage: gui_bench [rows] [rounds]   (defaults 50000 and 5; best round)

#include "gui/commands.h"
#include "gui/progress.h"
#include "gui/scan_task.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace kestrix;
using Clock = std::chrono::steady_clock;

/// Answers every dialog with "cancelled" and runs everything at once, so only the work on the
/// calling thread is measured.
class InstantDesktop final : public gui::Desktop {
public:
    // The task has finished when post returns, so follow-up work nests on the caller's stack and
    // falls inside the measured time.
    void post(std::function<void()> task) override { task(); }
    void run_blocking(std::function<void()> work) override { work(); }
    void emit(std::string_view, const report::Json&) override {}
    void pick_folder(const std::optional<std::filesystem::path>&, gui::PathAnswer answer) override { answer({}); }
    void pick_file(const std::optional<std::filesystem::path>&, gui::PathAnswer answer) override { answer({}); }
    // An empty optional stands for a dialog closed without a choice, so an export gets no path to
    // write to.
    void pick_save(const std::optional<std::filesystem::path>&, gui::SaveAnswer answer) override {
        answer(std::optional<std::filesystem::path>{});
    }
    void show_item(const std::filesystem::path&, gui::ShowAnswer answer) override { answer({}); }
};

// The size grows with the row's number and the number is in the path, so no two rows are the same.
std::vector<report::ResultRow> make_rows(std::size_t n) {
    std::vector<report::ResultRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({.status = report::Status::ok,
                        .file = "sub/folder/file " + std::to_string(i) + ".xktc",
                        .file_type = "XKTC",
                        .size_bytes = 1000 + i});
    return rows;
}

template <typename F>
double best_ms(int rounds, F&& run) {
    // Stays at this value if rounds is 0 or less, since nothing is run then.
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto rows = make_rows(n);

    std::size_t events = 0;
    std::size_t sent_bytes = 0;
    const double progress_ms = best_ms(rounds, [&] {
        // Both counters start again in each round, so the printed figures describe one round and
        // not the sum of all.
        events = 0;
        sent_bytes = 0;
        // The sink gets the real clock, so how many events the rows are gathered into depends on
        // how fast they arrive. Turning each payload into text is part of the measured time, as
        // its size is taken from the dump.
        gui::ProgressSink sink([] { return Clock::now(); }, [&](report::Json payload) {
            ++events;
            sent_bytes += payload.dump().size();
        });
        // The first argument is the number of rows done, so it runs from 1 to n while the index
        // starts at 0.
        for (std::size_t i = 0; i < n; ++i) sink.on_row(i + 1, n, rows[i]);
    });
    std::printf("progress: %zu rows checked back to back -> %zu events, %.1f ms (%.0f ns per row), %zu bytes sent\n",
                n, events, progress_ms, progress_ms * 1e6 / static_cast<double>(n), sent_bytes);

    report::Json list = report::Json::array();
    // The message is built once, outside the measurement; only what dispatch does with the
    // finished text is timed.
    for (const auto& row : rows) list.push_back(report::to_json(row));
    const std::string message =
        report::Json{{"cmd", "export_csv"}, {"args", {{"rows", list}, {"start", ""}}}}.dump();
    gui::Commands commands(std::make_shared<InstantDesktop>(), gui::Services{});
    const double export_ms = best_ms(rounds, [&] {
        // The desktop runs posted and blocking work on this thread and cancels the save dialog, so
        // the time ends after the rows are handled and holds no writing of a file.
        commands.dispatch(message, [](gui::CommandResult) {});
    });
    std::printf("export_csv: reading and checking %zu rows (%zu bytes of JSON) on the UI thread: %.1f ms\n", n,
                message.size(), export_ms);

    scan::ScanResult result{.rows = rows, .total = n, .cancelled = false, .other_types = 0};
    std::size_t reply_bytes = 0;
    // Both steps are timed, building the JSON value and turning it into text. Keeping the size
    // gives the work a result that is used.
    const double reply_ms = best_ms(rounds, [&] { reply_bytes = gui::reply_text(gui::to_json(result)).size(); });
    std::printf("scan: answering with %zu rows (%zu bytes): %.1f ms\n", n, reply_bytes, reply_ms);
    return 0;
}
