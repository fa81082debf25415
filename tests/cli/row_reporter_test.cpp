/*
 * Checks that finished rows reach a reader while a later file is still being checked. RowReporter
 * writes to the writing end of a PipeReader, whose thread collects the bytes, and the test polls
 * that text with within(). The run goes on in a second thread and stays blocked in one file's
 * check until the test sets a flag. The reporter must be gone before the writing end is closed,
 * since it writes to that stream.
 */
#include "cli/row_reporter.h"

#include "scan/check_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrix::cli {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// A pipe whose reading end a thread drains into a text the test can look at, as a reader
// such as `less` or `grep` would.
class PipeReader {
public:
    PipeReader() {
        int fds[2] = {-1, -1};
#ifdef _WIN32
        // Binary mode on both ends keeps line feeds from becoming CR LF, so the text compares
        // equal on every platform.
        EXPECT_EQ(::_pipe(fds, 65536, _O_BINARY), 0);
        write_end_ = ::_fdopen(fds[1], "wb");
#else
        EXPECT_EQ(::pipe(fds), 0);
        write_end_ = ::fdopen(fds[1], "w");
#endif
        read_fd_ = fds[0];
        // Started last, in the body: by now read_fd_ is set, and the mutex and the text, declared
        // after the thread, have been constructed.
        reader_ = std::thread([this] { drain(); });
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    // The writing end has to be closed before the join: drain() returns only at the end of the
    // stream, so the other order would wait forever.
    ~PipeReader() {
        close_writer();
        reader_.join();
#ifdef _WIN32
        ::_close(read_fd_);
#else
        ::close(read_fd_);
#endif
    }

    // The stream stays owned by this object; callers must not close it themselves.
    [[nodiscard]] std::FILE* writer() const { return write_end_; }
    // Can be called twice, as happens when a test closes early and the destructor follows: the
    // pointer is cleared after the first call.
    void close_writer() {
        if (write_end_ != nullptr) std::fclose(write_end_);
        write_end_ = nullptr;
    }
    [[nodiscard]] std::string seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void drain() {
        char buffer[4096];
        for (;;) {
#ifdef _WIN32
            const int got = ::_read(read_fd_, buffer, sizeof buffer);
#else
            const auto got = ::read(read_fd_, buffer, sizeof buffer);
#endif
            // Zero means that the writing end is closed, a negative value an error; both end the
            // thread.
            if (got <= 0) return;
            // Locked only after the read has returned, so that a read waiting for data does not
            // hold up seen().
            const std::lock_guard lock(mutex_);
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::FILE* write_end_ = nullptr;
    int read_fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string seen_;
};

// Polls every millisecond and tests the condition before the clock, so a condition that already
// holds succeeds whatever the patience.
template <typename Condition>
bool within(std::chrono::milliseconds patience, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// While the third file's check blocks, the rows of the two before it must already be readable,
// whether the run checks one file at a time (the held rows go out on a clock) or several (they
// go out as the run starts to wait).
TEST(RowReporter, AReaderSeesEveryFinishedRowWhileAFileIsStillBeingChecked) {
    for (const std::size_t jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        const TempDir dir;
        scan::FileList list;
        for (const char* name : {"a.xktc", "b.xktc", "slow.xktc", "d.xktc"})
            list.items.emplace_back(scan::FileItem{dir.write(name, "x").native(), name});
        std::atomic<bool> release{false};
        const scan::EngineCheck engine = [&](scan::OpenedFile& file, bool, const std::atomic<bool>&,
                                             zipcheck::PoolSeat) -> zipcheck::CheckOutcome {
            // Only this file blocks. With 4 jobs, d.xktc can finish meanwhile, but its row must
            // still wait behind this one.
            if (file.name == "slow.xktc")
                while (!release.load()) std::this_thread::sleep_for(1ms);
            return zipcheck::Findings{};
        };

        PipeReader pipe;
        std::thread run;
        {
            // The inner scope ends the reporter before the stream is closed. Column 12 leaves 6
            // blanks after the 6 characters of "a.xktc".
            RowReporter reporter(ReportTarget{
                .format = report::Format::text, .out = pipe.writer(), .label_column = 12, .details = false});
            const std::atomic<bool> cancel{false};
            run = std::thread([&] {
                const auto result = scan::run_checks(
                    list, [&](std::size_t, std::size_t, const report::ResultRow& row) { reporter.report(row); }, cancel,
                    scan::RunOptions{.jobs = jobs,
                                     .pool = nullptr,
                                     .engine = engine,
                                     .before_wait = [&reporter] { reporter.write_out(); }});
                EXPECT_EQ(result.rows.size(), 4u);
            });
            const std::string two_rows = "a.xktc      Security check passed\nb.xktc      Security check passed\n";
            // A failure here must not leave the test: the thread still has to be released and
            // joined, as destroying a running std::thread ends the process.
            EXPECT_TRUE(within(10s, [&] { return pipe.seen() == two_rows; })) << pipe.seen();
            release = true;
            run.join();
        }
        pipe.close_writer();
        // Polled as well, because the draining thread may still be reading the last bytes after
        // the close.
        EXPECT_TRUE(within(10s, [&] { return pipe.seen().ends_with("d.xktc      Security check passed\n"); }));
    }
}

}  // namespace
}  // namespace kestrix::cli
