#include "scan/ordered_run.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix::scan {

namespace {

using report::ResultRow;

// How far the workers may run ahead of the oldest row not yet handed on: enough to keep every
// worker busy behind one slow file, few enough that the waiting rows stay tens of kilobytes.
constexpr std::size_t look_ahead_per_job = 32;

// A row this close behind the one before is part of the same stream; a longer wait is worth
// telling the caller about (it writes out what it has).
constexpr std::chrono::milliseconds brief_wait{5};

/// Workers take positions in order and leave their rows here; the caller's thread hands them on.
class OrderedRun {
public:
    OrderedRun(std::size_t total, std::size_t jobs, zipcheck::HeldPool& pool, const std::atomic<bool>& cancel,
               const ItemCheck& check, const std::function<void()>& before_wait)
        : total_(total),
          look_ahead_(jobs * look_ahead_per_job),
          pool_(pool),
          cancel_(cancel),
          check_(check),
          before_wait_(before_wait) {
        workers_.reserve(jobs);
        for (std::size_t i = 0; i < jobs; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // The system ran out of threads: fewer workers give the same rows, none cannot.
                if (workers_.empty()) throw;
                break;
            }
        }
    }
    OrderedRun(const OrderedRun&) = delete;
    OrderedRun& operator=(const OrderedRun&) = delete;

    // However the caller leaves (a row sink that throws included), no worker outlives the run.
    ~OrderedRun() {
        stop();
        workers_.clear();
    }

    [[nodiscard]] bool hand_on(const RowSink& sink);

private:
    // Whether the caller's thread can go on: the next row is there, or nothing more will come.
    [[nodiscard]] bool next_settled() const {
        return reported_ == total_ || finished_.contains(reported_) || (failed_ && reported_ == failed_at_) ||
               (stopped_ && reported_ >= next_);
    }
    void stop();
    void work();
    [[nodiscard]] std::optional<std::size_t> take_position();
    [[nodiscard]] std::optional<std::vector<std::optional<ResultRow>>> take_rows();
    void finish(std::size_t position, std::optional<ResultRow> row);
    void fail(std::size_t position, std::exception_ptr failure);

    const std::size_t total_;
    const std::size_t look_ahead_;
    zipcheck::HeldPool& pool_;
    const std::atomic<bool>& cancel_;
    const ItemCheck& check_;
    const std::function<void()>& before_wait_;

    std::mutex mutex_;
    std::condition_variable row_ready_;  // the caller's thread waits here
    std::condition_variable room_;       // workers wait here for the look-ahead to move on
    std::size_t next_ = 0;               // the next position to take
    std::size_t reported_ = 0;           // the next position to hand on
    bool stopped_ = false;
    std::map<std::size_t, std::optional<ResultRow>> finished_;  // done, not yet handed on; nothing: cancelled
    std::exception_ptr failed_;
    std::size_t failed_at_ = 0;
    std::vector<std::jthread> workers_;  // last: they start once everything above exists
};

void OrderedRun::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    room_.notify_all();
    row_ready_.notify_all();
}

std::optional<std::size_t> OrderedRun::take_position() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopped_ || next_ >= total_ || next_ < reported_ + look_ahead_; });
    if (stopped_ || next_ >= total_) return std::nullopt;
    if (cancel_.load(std::memory_order_relaxed)) {
        stopped_ = true;
        lock.unlock();
        room_.notify_all();
        row_ready_.notify_all();
        return std::nullopt;
    }
    const std::size_t position = next_++;
    // Under the same lock as the position itself, so the pool sees files in list order.
    pool_.enter(position);
    return position;
}

void OrderedRun::finish(std::size_t position, std::optional<ResultRow> row) {
    pool_.leave(position);
    bool awaited = false;
    {
        const std::lock_guard lock(mutex_);
        finished_.emplace(position, std::move(row));
        // The caller's thread waits for no other row; waking it for later ones costs every worker time.
        awaited = position == reported_;
    }
    if (awaited) row_ready_.notify_one();
}

void OrderedRun::fail(std::size_t position, std::exception_ptr failure) {
    pool_.leave(position);
    {
        const std::lock_guard lock(mutex_);
        // Later positions stop being taken; the earliest failure is the one the run of one would meet.
        if (!failed_ || position < failed_at_) {
            failed_ = std::move(failure);
            failed_at_ = position;
        }
        stopped_ = true;
    }
    room_.notify_all();
    row_ready_.notify_all();
}

void OrderedRun::work() {
    while (const auto position = take_position()) {
        try {
            finish(*position, check_(*position, zipcheck::PoolSeat{&pool_, *position}));
        } catch (...) {
            // Only running out of memory gets here; the caller's thread meets it where the run of one would.
            fail(*position, std::current_exception());
        }
    }
}

std::optional<std::vector<std::optional<ResultRow>>> OrderedRun::take_rows() {
    std::unique_lock lock(mutex_);
    const auto settled = [this] { return next_settled(); };
    if (before_wait_ && !row_ready_.wait_for(lock, brief_wait, settled)) {
        lock.unlock();
        before_wait_();
        lock.lock();
    }
    row_ready_.wait(lock, settled);
    std::vector<std::optional<ResultRow>> rows;
    // Every row that is ready in a row: one trip through the lock for all of them.
    for (auto at = finished_.begin(); at != finished_.end() && at->first == reported_ + rows.size();
         at = finished_.erase(at))
        rows.push_back(std::move(at->second));
    if (!rows.empty() || reported_ == total_) return rows;
    if (failed_ && reported_ == failed_at_) std::rethrow_exception(failed_);
    return std::nullopt;  // stopped before this position was taken
}

bool OrderedRun::hand_on(const RowSink& sink) {
    for (;;) {
        auto rows = take_rows();
        if (!rows) return false;
        if (rows->empty()) return true;
        const std::size_t first = reported_;  // only this thread moves it
        for (std::size_t i = 0; i < rows->size(); ++i) {
            auto& row = (*rows)[i];
            // As the run of one, which looks at the flag before every item: no row after a cancel.
            if (!row || cancel_.load(std::memory_order_relaxed)) return false;
            sink(first + i, std::move(*row));
        }
        {
            const std::lock_guard lock(mutex_);
            reported_ += rows->size();
        }
        room_.notify_all();
    }
}

}  // namespace

bool run_one_by_one(std::size_t total, const std::atomic<bool>& cancel, const ItemCheck& check, const RowSink& sink) {
    for (std::size_t i = 0; i < total; ++i) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        auto row = check(i, zipcheck::PoolSeat{});
        if (!row) return false;
        sink(i, std::move(*row));
    }
    return true;
}

bool run_in_parallel(std::size_t total, std::size_t jobs, zipcheck::HeldPool& pool, const std::atomic<bool>& cancel,
                     const ItemCheck& check, const RowSink& sink, const std::function<void()>& before_wait) {
    OrderedRun run(total, jobs, pool, cancel, check, before_wait);
    return run.hand_on(sink);
}

}  // namespace kestrix::scan
