#include "scan/ordered_run.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <exception>
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix::scan {

namespace {

using report::ResultRow;

// How far the workers may run ahead of the oldest row not yet handed on: enough to keep every
// worker busy behind one slow file and while the caller's thread waits for a batch of rows, few
// enough that the waiting rows stay within a megabyte or so.
constexpr std::size_t look_ahead_per_job = 256;

// A worker takes this many positions at a time where the look-ahead has room: one trip through
// the run's lock for several small files, which many workers otherwise queue for. Each row is
// still handed over the moment it is done.
constexpr std::size_t positions_per_take = most_positions_per_take;

// While rows come quickly the caller's thread is not woken for each: waking a thread costs more
// than checking a small file. It asks to be woken once a batch of rows is there (about one take
// of every worker), and takes all of them; the row it needs next wakes it too once it has waited
// `brief_wait`, after it has told the caller (who writes out what it has).
constexpr std::chrono::milliseconds brief_wait{5};

/// Workers take positions in order and leave their rows here; the caller's thread hands them on.
class OrderedRun {
public:
    /// `total` absent: the positions come in while the run goes on (`extend`).
    OrderedRun(std::optional<std::size_t> total, std::size_t jobs, zipcheck::HeldPool& pool,
               const std::atomic<bool>& cancel, const ItemCheck& check, const std::function<void()>& before_wait,
               const PositionFetch& fetch = {}, bool rows_wait_for_all = false)
        : known_(total.value_or(0)),
          complete_(total.has_value()),
          rows_wait_for_all_(rows_wait_for_all),
          jobs_(jobs),
          look_ahead_(jobs * look_ahead_per_job),
          pool_(pool),
          cancel_(cancel),
          check_(check),
          before_wait_(before_wait),
          fetch_(fetch),
          slots_(look_ahead_) {
        workers_.reserve(jobs);
        for (std::size_t i = 0; i < jobs; ++i) {
            try {
                workers_.emplace_back([this, worker = i] { work(worker); });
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
    void extend(std::size_t known, bool complete);

private:
    // Whether the caller's thread can go on: the row at `at` (the next one or further on) is
    // there, or nothing more will come before it.
    [[nodiscard]] bool settled_up_to(std::size_t at) const {
        if ((failed_ && reported_ == failed_at_) || (stopped_ && reported_ >= next_)) return true;
        if (!complete_ && rows_wait_for_all_) return false;
        return (complete_ && reported_ == known_.load()) || (at < next_ && slot(at).done.load());
    }
    [[nodiscard]] bool next_settled() const { return settled_up_to(reported_); }
    void stop();
    void work(std::size_t worker);
    struct Taken {
        std::size_t first = 0;
        std::size_t count = 0;
        std::array<zipcheck::HeldPool::Seat*, positions_per_take> seats{};  // in the pool, by position
    };
    /// A row done and not yet handed on; `row` is empty when its check saw the cancel flag.
    struct Slot {
        // Set by the worker once `row` is in place, cleared by the caller's thread once it is
        // taken: a worker hands its row over without the run's lock.
        std::atomic<bool> done{false};
        std::optional<ResultRow> row;
    };
    [[nodiscard]] Slot& slot(std::size_t position) { return slots_[position % look_ahead_]; }
    [[nodiscard]] const Slot& slot(std::size_t position) const { return slots_[position % look_ahead_]; }
    [[nodiscard]] Taken take_positions(std::size_t worker);
    [[nodiscard]] std::optional<std::vector<std::optional<ResultRow>>> take_rows();
    void finish(std::size_t position, zipcheck::HeldPool::Seat* seat, std::optional<ResultRow> row);
    void fail(std::size_t position, std::exception_ptr failure);

    // Positions known so far (all of them once `complete_`): grown without the lock while every
    // worker has positions, read under it.
    std::atomic<std::size_t> known_;
    std::size_t woken_for_ = 0;  // the positions known when idle workers were last woken, under the lock
    // The workers waiting for positions, for `extend` to see without the lock: each counts
    // itself before it looks at `known_` a last time, and `extend` grows `known_` before it
    // looks here, so either the worker sees the new positions or `extend` sees the worker.
    std::atomic<std::size_t> waiting_workers_{0};
    bool complete_;
    const bool rows_wait_for_all_;
    const std::size_t jobs_;
    const std::size_t look_ahead_;
    zipcheck::HeldPool& pool_;
    const std::atomic<bool>& cancel_;
    const ItemCheck& check_;
    const std::function<void()>& before_wait_;
    const PositionFetch fetch_;

    std::mutex mutex_;
    std::condition_variable row_ready_;  // the caller's thread waits here
    std::condition_variable room_;       // workers wait here for the look-ahead to move on
    std::size_t next_ = 0;               // the next position to take
    std::size_t reported_ = 0;           // the next position to hand on
    std::size_t idle_workers_ = 0;       // waiting on `room_`
    bool stopped_ = false;
    std::atomic<bool> caller_sleeps_{false};  // the caller's thread waits to be woken for a row
    std::atomic<std::size_t> awaited_{0};     // the row whose end wakes it
    // Positions from `reported_` to `next_` only, each in the slot of its position modulo the look-ahead.
    std::vector<Slot> slots_;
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

void OrderedRun::extend(std::size_t known, bool complete) {
    // A count told late may be below one told before: the count only grows.
    std::size_t before = known_.load();
    while (before < known && !known_.compare_exchange_weak(before, known)) {
    }
    // While every worker is busy, the list grows without the run's lock, which the workers
    // take for every few files: they see the new positions when they come back for more.
    if (!complete && waiting_workers_.load() == 0) return;
    std::size_t wake = 0;
    {
        const std::lock_guard lock(mutex_);
        complete_ = complete_ || complete;
        const std::size_t now = known_.load();
        const std::size_t fresh = now > woken_for_ ? now - woken_for_ : 0;
        woken_for_ = std::max(woken_for_, now);
        wake = std::min(idle_workers_, (fresh + positions_per_take - 1) / positions_per_take);
    }
    // A list grows by a folder at a time, thousands of times: as many waiting workers are woken
    // as the new positions keep busy, and the caller's thread, which the workers wake for their
    // rows, only at the end.
    if (complete) {
        room_.notify_all();
        row_ready_.notify_all();
        return;
    }
    for (std::size_t i = 0; i < wake; ++i) room_.notify_one();
}

OrderedRun::Taken OrderedRun::take_positions(std::size_t worker) {
    std::unique_lock lock(mutex_);
    const auto can_go_on = [this] {
        return stopped_ || (complete_ && next_ >= known_) || (next_ < known_ && next_ < reported_ + look_ahead_);
    };
    if (!can_go_on()) {
        ++idle_workers_;
        waiting_workers_.fetch_add(1);
        room_.wait(lock, can_go_on);
        waiting_workers_.fetch_sub(1);
        --idle_workers_;
    }
    const std::size_t known = known_.load();  // it may grow meanwhile: this much is taken from
    if (stopped_ || next_ >= known) return {};
    if (cancel_.load(std::memory_order_relaxed)) {
        stopped_ = true;
        lock.unlock();
        room_.notify_all();
        row_ready_.notify_all();
        return {};
    }
    // A worker alone near the end, or far behind, takes one at a time, so that no file waits
    // in one worker's hand while another worker has nothing to do.
    const std::size_t room = reported_ + look_ahead_ - next_;
    // While the list still grows, what is known is no measure of what is left.
    const std::size_t fair_share =
        complete_ ? (known - next_) / (jobs_ * positions_per_take) : positions_per_take;
    const std::size_t count = std::clamp<std::size_t>(std::min(room / 2, fair_share), 1, positions_per_take);
    Taken taken{.first = next_, .count = std::min(count, known - next_)};
    next_ += taken.count;
    // Under the same lock as the positions themselves, so the pool sees files in list order.
    for (std::size_t i = 0; i < taken.count; ++i) taken.seats[i] = pool_.enter(taken.first + i);
    // The copies are made after the run's lock is let go: they wait for the list's own lock,
    // which the walk holds while it adds to the list, and the walk in turn waits for the run's
    // lock to say that the list grew. Positions below `known_` are in the list for good.
    lock.unlock();
    if (fetch_) fetch_(taken.first, taken.count, worker);
    return taken;
}

void OrderedRun::finish(std::size_t position, zipcheck::HeldPool::Seat* seat, std::optional<ResultRow> row) {
    pool_.leave_seat(seat);
    // The slot is this worker's alone until `done` is set: the caller's thread reads a slot only
    // once it is done, and it is claimed again only after the caller's thread has emptied it.
    Slot& done = slot(position);
    done.row = std::move(row);
    done.done.store(true);
    // The flags are sequentially consistent: either the caller's thread sees this row before
    // it sleeps, or this worker sees it asleep for this row and wakes it (under the lock, so not
    // before it sleeps). That is once per batch of rows, or behind a slow file.
    if (caller_sleeps_.load() && awaited_.load() == position) {
        const std::lock_guard lock(mutex_);
        row_ready_.notify_one();
    }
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

void OrderedRun::work(std::size_t worker) {
    for (Taken taken = take_positions(worker); taken.count > 0; taken = take_positions(worker)) {
        for (std::size_t i = 0; i < taken.count; ++i) {
            const std::size_t position = taken.first + i;
            // The flag is read before every file, as the run of one reads it; what this worker
            // took but will not check is settled as cancelled, so nobody waits for it.
            if (cancel_.load(std::memory_order_relaxed)) {
                finish(position, taken.seats[i], std::nullopt);
                continue;
            }
            try {
                finish(position, taken.seats[i], check_(position, zipcheck::PoolSeat{&pool_, position}, worker));
            } catch (...) {
                // Only running out of memory gets here; the caller's thread meets it where the run of one would.
                fail(position, std::current_exception());
                for (std::size_t j = i + 1; j < taken.count; ++j) finish(taken.first + j, taken.seats[j], std::nullopt);
                return;
            }
        }
    }
}

std::optional<std::vector<std::optional<ResultRow>>> OrderedRun::take_rows() {
    std::unique_lock lock(mutex_);
    const auto settled = [this] { return next_settled(); };
    if (!settled()) {
        const auto patience_ends = std::chrono::steady_clock::now() + brief_wait;
        // A batch further on: by the time its last row is done, most before it are too.
        const std::size_t batch = std::min(jobs_ * positions_per_take, look_ahead_ / 2);
        // While the list still grows, the batch's end may not be known yet: the caller's thread
        // then wakes once the patience is over, for whatever is done by then.
        const std::size_t batch_end =
            complete_ ? std::max(std::min(reported_ + batch, known_.load()), reported_ + 1) - 1 : reported_ + batch - 1;
        awaited_.store(batch_end);
        caller_sleeps_.store(true);
        (void)row_ready_.wait_until(lock, patience_ends, [&] { return settled_up_to(batch_end); });
        if (!settled()) {
            // Behind a slow file, or the batch's end came first: wait for the next row itself.
            awaited_.store(reported_);
            if (!row_ready_.wait_until(lock, patience_ends, settled) && before_wait_) {
                caller_sleeps_.store(false);
                lock.unlock();
                before_wait_();
                lock.lock();
                caller_sleeps_.store(true);
            }
            row_ready_.wait(lock, settled);
        }
        caller_sleeps_.store(false);
    }
    std::vector<std::optional<ResultRow>> rows;
    // Every row that is ready in a row: one trip through the lock for all of them.
    for (std::size_t at = reported_; at < next_ && at - reported_ < look_ahead_ && slot(at).done; ++at) {
        Slot& done = slot(at);
        rows.push_back(std::move(done.row));
        done.row.reset();
        done.done.store(false, std::memory_order_relaxed);  // published to workers with `reported_`, under the lock
    }
    if (!rows.empty() || (complete_ && reported_ == known_.load())) return rows;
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
        bool was_full = false;
        {
            const std::lock_guard lock(mutex_);
            was_full = next_ >= reported_ + look_ahead_ && idle_workers_ > 0;
            reported_ += rows->size();
        }
        // Workers wait for room only behind a full look-ahead; otherwise for positions, which
        // waking them here would not give them.
        if (was_full) room_.notify_all();
    }
}

}  // namespace

bool run_one_by_one(std::size_t total, const std::atomic<bool>& cancel, const ItemCheck& check, const RowSink& sink) {
    for (std::size_t i = 0; i < total; ++i) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        auto row = check(i, zipcheck::PoolSeat{}, 0);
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

struct GrowingRun::Run : OrderedRun {
    using OrderedRun::OrderedRun;
};

GrowingRun::GrowingRun(std::size_t jobs, zipcheck::HeldPool& pool, const std::atomic<bool>& cancel,
                       const ItemCheck& check, const PositionFetch& fetch, const std::function<void()>& before_wait,
                       bool rows_wait_for_all)
    : run_(std::make_unique<Run>(std::nullopt, jobs, pool, cancel, check, before_wait, fetch, rows_wait_for_all)) {}

GrowingRun::~GrowingRun() = default;

void GrowingRun::extend(std::size_t known, bool complete) { run_->extend(known, complete); }

bool GrowingRun::hand_on(const RowSink& sink) { return run_->hand_on(sink); }

}  // namespace kestrix::scan
