// `scan`, `cancel_scan` and the `scan-progress` events, over a scan driver whose files take
// as long as the test says on a clock the test owns.
#include "fake_desktop.h"
#include "gui/commands.h"
#include "gui/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kestrix::gui {
namespace {

using namespace std::chrono_literals;
using report::Json;
using testing::FakeDesktop;

// Runs the scan command from its JSON message to its result and events, with FakeScan as the
// driver and FakeDesktop as the shell. A Plan says how many files there are, how long each takes
// and where the driver halts for a cancel. The driver moves a fake clock that the progress
// batching reads, so the size of each event follows from the plan and not from the speed of the
// machine. run_scan sends the message, cancels once the driver has halted if asked to, and waits
// for the result. The last test feeds a ProgressSink directly, with the finishing times written
// out.
struct Plan {
    std::size_t files = 0;
    std::size_t other_types = 0;
    // Added to the fake clock before each row is reported. At the default, ten files span 50 ms,
    // less than the 100 ms interval between events.
    std::chrono::nanoseconds per_file = 5ms;
    // Files count from 1, so the default 0 halts in none.
    std::size_t wait_for_cancel_in_file = 0;  // 1-based; the engine sees the cancel inside it
    // Halts after the second file is listed, so the plan needs at least two files for it to
    // happen.
    bool wait_for_cancel_in_discovery = false;
    bool wait_for_cancel_after_last = false;
    // Empty means that discovery succeeds. When set, it is returned before throws is looked at.
    std::string discovery_error;
    bool throws = false;
};

/// Stands in for the scan driver, keeping its contract: rows in order, the flag read before
/// every file, a file stopped inside gives no row.
class FakeScan {
public:
    // The state is shared, not owned by this object alone: the closures from services() each hold
    // it, so they stay valid even if they outlive the FakeScan.
    explicit FakeScan(Plan plan) : state_(std::make_shared<State>(std::move(plan))) {}

    // The clock and the driver hold the same state, so time passes for the progress events just
    // when the driver finishes a file.
    [[nodiscard]] Services services() const {
        return Services{.scan = driver(),
                        .clock = [state = state_] { return std::chrono::steady_clock::time_point(state->now.load()); },
                        .list_separator = [] { return std::string(","); }};
    }
    // Turns true when the driver reaches its halt and is not reset, so one FakeScan serves one
    // halt.
    [[nodiscard]] bool waiting() const { return state_->waiting.load(); }

private:
    struct State {
        explicit State(Plan p) : plan(std::move(p)) {}
        Plan plan;
        // Atomic, like waiting, because the driver may run on another thread than the one that
        // reads it.
        std::atomic<std::chrono::nanoseconds> now{0ns};
        std::atomic<bool> waiting{false};
    };

    // Raises waiting before it looks at the flag, so that the test knows when to send the cancel.
    // It gives up after 10,000 sleeps of 1 ms, about ten seconds or somewhat more, so a cancel
    // that never arrives cannot hang the test run.
    static void wait_for(State& state, const std::atomic<bool>& cancel) {
        state.waiting = true;
        for (int i = 0; i < 10'000 && !cancel.load(); ++i) std::this_thread::sleep_for(1ms);
    }

    [[nodiscard]] ScanDriver driver() const {
        return ScanDriver{
            .collect = [state = state_](const report::Request&,
                                        const std::atomic<bool>& cancel) -> std::expected<scan::FileList, std::string> {
                const Plan& plan = state->plan;
                if (!plan.discovery_error.empty()) return std::unexpected(plan.discovery_error);
                // Leaves as an exception rather than an error value, to reach the other way a
                // check can fail.
                if (plan.throws) throw std::runtime_error("boom");
                scan::FileList list{.items = {}, .other_types = plan.other_types};
                for (std::size_t i = 1; i <= plan.files; ++i) {
                    const std::string name = "f" + std::to_string(i) + ".xktc";
                    list.items.push_back(scan::FileItem{.path = name, .display = name});
                    // Gives back the two files listed so far as a normal list, not as an error.
                    // The command has to notice the cancel from the flag.
                    if (plan.wait_for_cancel_in_discovery && i == 2) {
                        wait_for(*state, cancel);
                        break;
                    }
                }
                return list;
            },
            .run = [state = state_](const scan::FileList& list, const scan::RowCallback& on_row,
                                    const std::atomic<bool>& cancel, bool keep_rows) {
                const Plan& plan = state->plan;
                // The total is the length of the list from the start, so a cancelled run still
                // reports 10 of 10 listed files, however few rows it has.
                scan::ScanResult result{.rows = {}, .total = list.items.size(), .cancelled = false,
                                        .other_types = list.other_types};
                for (std::size_t i = 1; i <= list.items.size(); ++i) {
                    // A halt in file 4 returns before its row is made, so rows 1 to 3 are what
                    // remains. A flag that is already set ends the run before the file without any
                    // wait.
                    if (cancel.load() || i == plan.wait_for_cancel_in_file) {
                        if (i == plan.wait_for_cancel_in_file) wait_for(*state, cancel);
                        result.cancelled = true;
                        return result;
                    }
                    // Moved before on_row, so the row is reported at the time its file finished:
                    // with 150 ms a file, at 150, 300, 450. A load and a store are enough as long
                    // as one run at a time writes the clock.
                    state->now = state->now.load() + plan.per_file;
                    // The size is the file's number, which makes each row differ from the others.
                    const report::ResultRow row{.status = report::Status::ok,
                                                .file = scan::display_of(list.items[i - 1]),
                                                .file_type = "XKTC",
                                                .size_bytes = i};
                    on_row(i, list.items.size(), row);
                    // Without keep_rows the rows leave through on_row alone and result.rows stays
                    // empty.
                    if (keep_rows) result.rows.push_back(row);
                }
                // The result is not marked cancelled here: with each file checked, the cancel came
                // too late to stop anything.
                if (plan.wait_for_cancel_after_last) wait_for(*state, cancel);
                return result;
            },
        };
    }

    std::shared_ptr<State> state_;
};

constexpr std::string_view scan_message =
    R"({"cmd":"scan","args":{"req":{"mode":"folder","path":"D:/Data","include":"","exclude":"","recursive":true}}})";

struct Outcome {
    CommandResult result;
    std::vector<FakeDesktop::Event> events;
};

// The same request from a page that keeps the rows of the events.
constexpr std::string_view scan_keeping_rows_message =
    R"({"cmd":"scan","args":{"rows_in_events":true,"req":{"mode":"folder","path":"D:/Data","include":"","exclude":"","recursive":true}}})";

// Gives the result together with the events, which are read only after finish(). With
// cancel_when_waiting the plan must contain a halt that is reached, or the first wait has nothing
// to end it.
Outcome run_scan(const Plan& plan, bool cancel_when_waiting = false, std::string_view message = scan_message) {
    auto desktop = std::make_shared<FakeDesktop>();
    FakeScan fake(plan);
    Commands commands(desktop, fake.services());
    // Empty until the reply comes, which may be after dispatch has returned. The callback writes
    // to this local, so the function must not leave before then.
    std::optional<CommandResult> result;
    commands.dispatch(message, [&result](CommandResult r) { result = std::move(r); });
    if (cancel_when_waiting) {
        // Cancelling sooner could hit the scan at another point than the plan names, or come
        // before it has started.
        desktop->pump_until([&] { return fake.waiting(); });
        EXPECT_EQ(desktop->call(commands, R"({"cmd":"cancel_scan"})"), Json(nullptr));
    }
    desktop->pump_until([&] { return result.has_value(); });
    desktop->finish();
    return {*result, desktop->events};
}

// Counts the rows of each event and checks its name on the way. It needs events with a "rows"
// member, which packed ones lack.
std::vector<std::size_t> event_sizes(const std::vector<FakeDesktop::Event>& events) {
    std::vector<std::size_t> sizes;
    for (const auto& e : events) {
        EXPECT_EQ(e.name, "scan-progress");
        sizes.push_back(e.payload["rows"].size());
    }
    return sizes;
}

TEST(ScanCommand, SendsOneFileAsOneEventAndRepeatsItInTheResult) {
    const Outcome out = run_scan({.files = 1});
    ASSERT_TRUE(out.result);
    const std::string row = R"({"status":"ok","file":"f1.xktc","file_type":"XKTC","size_bytes":1})";
    // Compared as text, so the order of the members is checked as well as their values.
    EXPECT_EQ(out.result->dump(), R"({"rows":[)" + row + R"(],"total":1,"cancelled":false,"other_types":0})");
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].payload.dump(), R"({"done":1,"total":1,"rows":[)" + row + "]}");
}

// The rows finish at 5, 10 and so on up to 50 ms. The first goes at once; the others fall within
// 45 ms of it and wait until the tenth, the last, takes all 9 along.
TEST(ScanCommand, BatchesFastFilesBetweenTheFirstAndTheLastEvent) {
    const Outcome out = run_scan({.files = 10, .other_types = 3, .per_file = 5ms});
    ASSERT_TRUE(out.result);
    EXPECT_EQ((*out.result)["rows"].size(), 10u);
    EXPECT_EQ((*out.result)["total"], 10);
    EXPECT_EQ((*out.result)["other_types"], 3);
    EXPECT_EQ(event_sizes(out.events), (std::vector<std::size_t>{1, 9}));
    EXPECT_EQ(out.events[0].payload["done"], 1);
    EXPECT_EQ(out.events[1].payload["done"], 10);
    EXPECT_EQ(out.events[1].payload["rows"][0]["file"], "f2.xktc");
}

// 150 ms between rows is more than the interval, so no row waits for another.
TEST(ScanCommand, GivesEverySlowFileAnEventOfItsOwn) {
    const Outcome out = run_scan({.files = 4, .per_file = 150ms});
    EXPECT_EQ(event_sizes(out.events), (std::vector<std::size_t>{1, 1, 1, 1}));
}

TEST(ScanCommand, SendsNoEventWhenNothingIsFound) {
    const Outcome out = run_scan({.files = 0, .other_types = 5});
    EXPECT_EQ(out.result, Json::parse(R"({"rows":[],"total":0,"cancelled":false,"other_types":5})"));
    EXPECT_TRUE(out.events.empty());
}

// The driver had listed two files and counted 4 of other types, but a list cut short says nothing
// of the whole: total is null and other_types 0.
TEST(ScanCommand, CancelledDuringDiscoveryHasNoTotal) {
    const Outcome out = run_scan({.files = 10, .other_types = 4, .wait_for_cancel_in_discovery = true}, true);
    EXPECT_EQ(out.result, Json::parse(R"({"rows":[],"total":null,"cancelled":true,"other_types":0})"));
    EXPECT_TRUE(out.events.empty());
}

TEST(ScanCommand, CancelledDuringTheFourthOfTenFilesKeepsThreeRows) {
    const Outcome out = run_scan({.files = 10, .other_types = 2, .per_file = 1ms, .wait_for_cancel_in_file = 4}, true);
    ASSERT_TRUE(out.result);
    ASSERT_EQ((*out.result)["rows"].size(), 3u);
    EXPECT_EQ((*out.result)["rows"][2]["file"], "f3.xktc");
    EXPECT_EQ((*out.result)["total"], 10);
    EXPECT_EQ((*out.result)["cancelled"], true);
    EXPECT_EQ((*out.result)["other_types"], 2);
    // Rows finished after the last event reach the page only through the result.
    EXPECT_EQ(event_sizes(out.events), (std::vector<std::size_t>{1}));
}

TEST(ScanCommand, SendsAPageThatKeepsTheEventsRowsEveryRowInThemAndNoneInTheResult) {
    // f1 goes out at 1 ms, f2 and f3 are held, and the cancel comes in file 4: hence the sizes 1
    // and 2.
    const Outcome cancelled =
        run_scan({.files = 10, .per_file = 1ms, .wait_for_cancel_in_file = 4}, true, scan_keeping_rows_message);
    ASSERT_TRUE(cancelled.result);
    // The rows that waited for the next interval when the cancel came go in an event of their own.
    EXPECT_EQ(event_sizes(cancelled.events), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(cancelled.events[1].payload["rows"][1]["file"], "f3.xktc");
    EXPECT_EQ(cancelled.events[1].payload["done"], 3);
    EXPECT_EQ((*cancelled.result)["rows"], Json::array());
    EXPECT_EQ((*cancelled.result)["rows_sent"], 3);
    EXPECT_EQ((*cancelled.result)["cancelled"], true);

    const Outcome completed = run_scan({.files = 10, .other_types = 3}, false, scan_keeping_rows_message);
    EXPECT_EQ(completed.result,
              Json::parse(R"({"rows":[],"total":10,"cancelled":false,"other_types":3,"rows_sent":10})"));

    // The number 1 is refused, not taken for true.
    const Outcome wrong = run_scan({.files = 1}, false,
                                   R"({"cmd":"scan","args":{"rows_in_events":1,"req":{"mode":"file","path":"a","include":"","exclude":"","recursive":false}}})");
    EXPECT_EQ(wrong.result, std::unexpected(std::string(
                                R"(Command "scan": invalid argument "rows_in_events": must be true or false)")));
}

TEST(ScanCommand, PacksTheRowsOfEachEventForAPageThatReadsThemInColumns) {
    const Outcome out = run_scan({.files = 3}, false,
                                 R"({"cmd":"scan","args":{"rows_in_events":true,"packed_rows":true,"req":{"mode":"folder","path":"D:/Data","include":"","exclude":"","recursive":true}}})");
    ASSERT_TRUE(out.result);
    EXPECT_EQ((*out.result)["rows_sent"], 3);
    // A shell that cannot carry the records beside the payload gives them in it.
    ASSERT_FALSE(out.events.empty());
    // The second name in this event's table order is the type: status 0, type 1, size 1, nothing
    // shared, then 7 units of name.
    EXPECT_EQ(out.events[0].payload["packed"], "0,1,1,0,7,f1.xktc");
    std::string records;
    for (const auto& e : out.events) {
        EXPECT_FALSE(e.payload.contains("rows"));
        EXPECT_EQ(e.payload["texts"], Json::parse(R"(["ok","XKTC"])"));
        records += e.payload["packed"].get<std::string>();
    }
    // Each event's first name whole, the others after what they share with the one before.
    EXPECT_TRUE(records.ends_with("0,1,3,1,6,3.xktc") || records.ends_with("0,1,3,0,7,f3.xktc")) << records;
}

TEST(ScanCommand, CancelAfterTheLastFileChangesNothing) {
    const Outcome out = run_scan({.files = 3, .wait_for_cancel_after_last = true}, true);
    ASSERT_TRUE(out.result);
    EXPECT_EQ((*out.result)["cancelled"], false);
    EXPECT_EQ((*out.result)["rows"].size(), 3u);
}

// A flag left set would make the driver stop before the first file, with cancelled true and no
// rows. Starting a scan therefore has to clear it.
TEST(ScanCommand, ForgetsACancelSentWhileNoCheckRan) {
    auto desktop = std::make_shared<FakeDesktop>();
    FakeScan fake({.files = 2});
    Commands commands(desktop, fake.services());
    EXPECT_EQ(desktop->call(commands, R"({"cmd":"cancel_scan"})"), Json(nullptr));
    EXPECT_TRUE(commands.cancel().flag->load());
    const CommandResult result = desktop->call(commands, scan_message);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["cancelled"], false);
    EXPECT_EQ((*result)["rows"].size(), 2u);
    desktop->finish();
}

TEST(ScanCommand, FailsWithTheTextOfWhatStoppedIt) {
    struct Case {
        std::string_view name;
        Plan plan;
        std::string want;
    };
    const Case cases[] = {
        {"a discovery error", {.discovery_error = "Not a folder: D:/Data"}, "Not a folder: D:/Data"},
        {"a task that ended abnormally", {.throws = true}, "The check stopped unexpectedly: boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = run_scan(c.plan);
        EXPECT_EQ(out.result, std::unexpected(c.want));
        // Both cases fail in discovery, before a first row could be reported.
        EXPECT_TRUE(out.events.empty());
    }
}

// The interval runs from the last event sent. In the third case the row at 100 ms less 1 ns is
// held, the one at 100 ms takes it along as an event of 2, and the one at 200 ms goes alone.
TEST(ProgressSink, HoldsRowsUntilAFullIntervalHasPassed) {
    struct Case {
        std::string_view name;
        std::vector<std::chrono::nanoseconds> finished_at;  // one entry per file
        std::vector<std::size_t> want;                      // rows per event
    };
    const Case cases[] = {
        {"the first and the last at once", {0ns, 1ms, 2ms}, {1, 2}},
        {"exactly one interval later is sent", {0ns, 100ms, 101ms, 500ms}, {1, 1, 2}},
        {"a nanosecond short waits", {0ns, 100ms - 1ns, 100ms, 200ms}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::nanoseconds now{};
        std::vector<std::size_t> sent;
        ProgressSink sink([&now] { return std::chrono::steady_clock::time_point(now); },
                          [&sent](std::string payload) { sent.push_back(Json::parse(payload)["rows"].size()); });
        for (std::size_t i = 0; i < c.finished_at.size(); ++i) {
            // Set before on_row, so that the sink reads the finishing time of this row.
            now = c.finished_at[i];
            sink.on_row(i + 1, c.finished_at.size(), report::ResultRow{});
        }
        EXPECT_EQ(sent, c.want);
    }
}

}  // namespace
}  // namespace kestrix::gui
