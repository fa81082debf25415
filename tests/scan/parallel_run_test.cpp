/*
 * File lists are run through `run_checks` with several workers, and the rows, callbacks and held
 * memory are compared with what an orderly run would give. Most tests replace the engine with a
 * function that blocks, counts or throws, which forces a chosen interleaving; the memory tests
 * wrap the real check and only line up its start. Rows must come out in list order whatever order
 * the checks finish in, also when the run is cancelled or a check throws. The engine functions
 * work on the test's locals by reference, so a test that starts its own thread joins it before
 * reading plain results and before those locals go away.
 */
#include "scan/check_run.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace kestrix::scan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using report::ResultRow;
using report::Status;
using testing::TempDir;
using testing::ZipBuilder;
using zipcheck::CheckOutcome;

constexpr auto patience = 20s;  // what a stuck run gets before the test gives up on it

// Waits, a little at a time, for something another thread makes true.
template <typename Condition>
bool eventually(Condition condition) {
    // The steady clock keeps the limit right if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition is tested before the deadline, so one that has become true counts even if the
    // limit has passed. It runs while other threads write, so it should read atomics or locked
    // data.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Once open it stays open: a thread that comes to wait() after open() passes straight through.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers wake-ups without a notification, and an open() that came before
        // this wait.
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            // Changing the flag under the lock matters: otherwise a waiter could read false, miss
            // the notification before it sleeps, and wait forever.
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        // The lock is released by now, so woken threads need not queue behind this one for it.
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Writes one file per name, all with the same content, and lists them in the given order. The
// display is the bare name, which is what the tests expect in the rows.
FileList files_named(const TempDir& dir, const std::vector<std::string>& names, const std::string& content = "") {
    FileList list;
    for (const auto& name : names) list.items.emplace_back(FileItem{dir.write(name, content).native(), name});
    return list;
}

// For engines that hold no memory worth limiting, so no pool is given.
RunOptions with_engine(std::size_t jobs, EngineCheck engine) {
    return RunOptions{.jobs = jobs, .pool = nullptr, .engine = std::move(engine)};
}

bool named(const OpenedFile& file, std::string_view prefix) { return file.name.starts_with(prefix); }

// Three workers share six files. One is stuck at the gate, so the other two must get through five
// files while no row can be handed on.
TEST(ParallelRun, ASlowFirstFileHoldsBackTheRowsAfterItButNotTheirChecks) {
    const TempDir dir;
    const FileList list = files_named(dir, {"slow.xktc", "a.xktc", "b.xktc", "c.xktc", "d.xktc", "e.xktc"});
    Gate gate;
    std::atomic<std::size_t> others_checked{0};
    // Read by the test while the run is still going, hence atomic; `done_seen` is read only after
    // the join and can be a plain vector.
    std::atomic<std::size_t> rows_seen{0};
    std::vector<std::size_t> done_seen;
    const auto engine = [&](OpenedFile& file, bool, const std::atomic<bool>&, zipcheck::PoolSeat) -> CheckOutcome {
        if (named(file, "slow"))
            gate.wait();
        else
            ++others_checked;
        return zipcheck::Findings{};
    };
    const std::atomic<bool> cancel{false};
    ScanResult result;
    std::thread run([&] {
        result = run_checks(
            list,
            [&](std::size_t done, std::size_t, const ResultRow&) {
                done_seen.push_back(done);
                ++rows_seen;
            },
            cancel, with_engine(3, engine));
    });
    // Kept in a variable and checked without leaving the test: returning before join() would
    // destroy a joinable thread, which ends the program. The gate is opened in either case, so the
    // join can finish.
    const bool all_others = eventually([&] { return others_checked == 5; });
    EXPECT_TRUE(all_others) << "the files after the slow one wait for it";
    EXPECT_EQ(rows_seen, 0u) << "no row may overtake the slow file's";
    gate.open();
    run.join();

    ASSERT_EQ(result.rows.size(), list.items.size());
    for (std::size_t i = 0; i < list.items.size(); ++i) EXPECT_EQ(result.rows[i].file, display_of(list.items[i]));
    EXPECT_EQ(done_seen, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(result.cancelled);
}

// A container whose one entry is another container of about `size` bytes: checking it holds
// the inner copy, and nothing else of note.
std::string holding_about(std::size_t size) {
    std::string filler;
    // The numbers jump about (row 1 is 7919, row 13 is 102947 - 100003 = 2944), so the text is not
    // one repeated line. The loop ends at or just past `size`, so `size` is a lower bound for the
    // inner container.
    for (std::size_t i = 0; filler.size() < size; ++i) filler += "row " + std::to_string(i * 7919 % 100003) + ";";
    const std::string inner = ZipBuilder{}.add("data.xml", filler).build_string();
    return ZipBuilder{}.add("inner.xktc", inner, ZipBuilder::deflate).build_string();
}

TEST(ParallelRun, FilesThatNeedMoreThanTheAllowanceHoldOneAfterTheOther) {
    const TempDir dir;
    constexpr std::size_t need = 400'000;
    constexpr std::uint64_t allowance = 64 * 1024;
    const FileList list = files_named(dir, {"first.xktc", "second.xktc"}, holding_about(need));

    // Both checks start before either can finish, so the second meets the first's claim.
    std::atomic<int> started{0};
    // Runs the real check, but only after both files have reached this point or the wait has run
    // out.
    const auto together = [&](OpenedFile& file, bool container, const std::atomic<bool>& cancel,
                              zipcheck::PoolSeat seat) {
        ++started;
        (void)eventually([&] { return started == 2; });
        return zipcheck::check_open_file(std::move(file.file), file.size, file.name, container, cancel, seat);
    };
    const std::atomic<bool> cancel{false};
    zipcheck::HeldPool pool(allowance, cancel);
    const auto parallel = run_checks(list, nullptr, cancel, RunOptions{.jobs = 2, .pool = &pool, .engine = together});
    // The same files without the small pool and the forced start give the rows to compare with,
    // since a wait for memory must not change a result.
    const auto alone = run_checks(list, nullptr, cancel);

    EXPECT_EQ(parallel.rows, alone.rows);
    ASSERT_EQ(alone.rows.size(), 2u);
    EXPECT_EQ(alone.rows[0].status, Status::ok);
    // Without this lower bound, the upper one would also pass if nothing had been held at all.
    EXPECT_GE(pool.peak(), need) << "the inner copy is held";
    // With these numbers the limit is 400,000 + 2,048 + 65,536 = 467,584 bytes, well under the
    // 800,000 that two inner copies held together would need. The 2 KiB leaves room for the
    // container's own bytes around the filler.
    EXPECT_LE(pool.peak(), need + 2 * 1024 + allowance) << "one file's need plus the allowance bounds the run";
}

// The most the pool held for these files, checked two at a time, their checks started together.
std::uint64_t peak_held(const FileList& list, std::uint64_t allowance, const std::vector<ResultRow>& want) {
    std::atomic<std::size_t> started{0};
    // Only real files reach the engine. Counting a `ListingFailure` as well would leave the checks
    // waiting for a start that never comes, until `patience` runs out.
    const std::size_t files = std::ranges::count_if(list.items, [](const auto& i) { return std::holds_alternative<FileItem>(i); });
    const auto together = [&](OpenedFile& file, bool container, const std::atomic<bool>& cancel,
                              zipcheck::PoolSeat seat) {
        ++started;
        (void)eventually([&] { return started == files; });
        return zipcheck::check_open_file(std::move(file.file), file.size, file.name, container, cancel, seat);
    };
    const std::atomic<bool> cancel{false};
    zipcheck::HeldPool pool(allowance, cancel);
    const auto result = run_checks(list, nullptr, cancel, RunOptions{.jobs = 2, .pool = &pool, .engine = together});
    EXPECT_EQ(result.rows, want);
    return pool.peak();
}

// A decoded layer's length is known only once it is decoded: its buffer waits for its turn as it grows.
TEST(ParallelRun, ALaterFileWaitsWithALargeLayerInsteadOfHoldingItBesideTheOldest) {
    const TempDir dir;
    constexpr std::uint64_t allowance = 64 * 1024;
    std::string filler;
    for (std::size_t i = 0; filler.size() < 600'000; ++i) filler += "row " + std::to_string(i * 7919 % 100003) + ";";
    const std::string wrapped = testing::gzip(ZipBuilder{}.add("data.xml", filler).build_string());
    const FileList both = files_named(dir, {"first.xktc", "second.xktc"}, wrapped);
    FileList one = both;
    // Replaces the second file but keeps its place, so the list still gives two rows while only
    // one file is checked and held.
    one.items.set(1, ListingFailure{"second.xktc"});

    const std::atomic<bool> cancel{false};
    const auto alone = run_checks(both, nullptr, cancel);
    ASSERT_EQ(alone.rows.size(), 2u);
    EXPECT_EQ(alone.rows[0].status, Status::ok);
    std::vector<ResultRow> first_alone = alone.rows;
    first_alone[1] = ResultRow{.status = Status::unreadable, .file = "second.xktc", .file_type = "XKTC", .size_bytes = {}};

    const std::uint64_t one_file = peak_held(one, allowance, first_alone);
    // The comparison below means something only if one file needs more than the allowance: then
    // two held side by side would exceed `one_file` + `allowance`.
    ASSERT_GT(one_file, allowance);
    EXPECT_LE(peak_held(both, allowance, alone.rows), one_file + allowance);
}

TEST(ParallelRun, ACancelStopsEveryWorkerAndKeepsOnlyTheRowsBeforeIt) {
    const TempDir dir;
    // After a.xktc, the four waiting files occupy all four workers, so b.xktc, wait5.xktc and
    // c.xktc cannot start before the cancel. That gives 1 + 4 = 5 calls.
    const FileList list = files_named(dir, {"a.xktc", "wait1.xktc", "wait2.xktc", "wait3.xktc", "wait4.xktc",
                                            "b.xktc", "wait5.xktc", "c.xktc"});
    std::atomic<std::size_t> waiting{0};
    std::atomic<std::size_t> calls{0};
    const auto engine = [&](OpenedFile& file, bool, const std::atomic<bool>& cancel,
                            zipcheck::PoolSeat) -> CheckOutcome {
        ++calls;
        if (!named(file, "wait")) return zipcheck::Findings{};
        ++waiting;
        // As the engine, which reads the flag before every read of the file.
        while (!cancel.load()) std::this_thread::sleep_for(1ms);
        return zipcheck::Cancelled{};
    };
    std::atomic<bool> cancel{false};
    std::vector<std::size_t> done_seen;
    std::atomic<std::size_t> rows_handed{0};
    ScanResult result;
    std::thread run([&] {
        result = run_checks(list,
                            [&](std::size_t done, std::size_t, const ResultRow&) {
                                done_seen.push_back(done);
                                ++rows_handed;
                            },
                            cancel, with_engine(4, engine));
    });
    // The first row is handed on by the run's own thread, which may come to it after the four
    // workers are waiting; the cancel comes once it is out.
    EXPECT_TRUE(eventually([&] { return waiting == 4 && rows_handed == 1; }));
    // Set even if the wait above failed, because the waiting engines return only on this flag and
    // the join depends on them.
    cancel = true;
    run.join();

    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].file, "a.xktc");
    // The total still counts the whole list, so a cancelled run shows how much was left.
    EXPECT_EQ(result.total, list.items.size());
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(done_seen, std::vector<std::size_t>{1});
    EXPECT_EQ(calls, 5u) << "no file is started after the cancel";
}

TEST(ParallelRun, ACancelFromTheCallbackEndsTheRunAsWithOneWorker) {
    FileList list;
    // Listing failures need neither files on disk nor an engine, so the workers can run far ahead
    // of the callback.
    for (int i = 1; i <= 40; ++i) list.items.emplace_back(ListingFailure{std::to_string(i)});
    for (std::size_t jobs : {1u, 2u, 8u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> cancel{false};
        std::vector<std::size_t> done_seen;
        const auto result = run_checks(list,
                                       [&](std::size_t done, std::size_t, const ResultRow&) {
                                           done_seen.push_back(done);
                                           // Later rows may already be finished by other workers
                                           // at this moment; they must still not be handed on.
                                           if (done == 2) cancel = true;
                                       },
                                       cancel, RunOptions{.jobs = jobs, .pool = nullptr, .engine = {}});
        EXPECT_EQ(result.rows.size(), 2u);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(done_seen, (std::vector<std::size_t>{1, 2}));
    }
}

// Running out of memory is the one failure that leaves a check by exception; the caller meets it
// after the rows before that file, as it would with one worker.
TEST(ParallelRun, AFailingCheckReachesTheCallerAfterTheRowsBeforeIt) {
    const TempDir dir;
    const FileList list = files_named(dir, {"a.xktc", "b.xktc", "fails.xktc", "c.xktc", "d.xktc"});
    const auto engine = [](OpenedFile& file, bool, const std::atomic<bool>&, zipcheck::PoolSeat) -> CheckOutcome {
        if (named(file, "fails")) throw std::bad_alloc();
        return zipcheck::Findings{};
    };
    // With three workers the exception arises while others may have finished c.xktc or d.xktc,
    // whose rows must not appear. It also has to be carried to the calling thread, since an
    // exception that leaves a thread's function ends the program.
    for (std::size_t jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        const std::atomic<bool> cancel{false};
        std::vector<std::string> files;
        EXPECT_THROW((void)run_checks(
                         list, [&](std::size_t, std::size_t, const ResultRow& row) { files.push_back(row.file); },
                         cancel, with_engine(jobs, engine)),
                     std::bad_alloc);
        EXPECT_EQ(files, (std::vector<std::string>{"a.xktc", "b.xktc"}));
    }
}

}  // namespace
}  // namespace kestrix::scan
