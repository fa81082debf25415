#pragma once

#include "report/row.h"
#include "zipcheck/data/held_pool.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace kestrix::scan {

/// The row of the item at a position, or nothing when its check saw the cancel flag. `worker`
/// numbers the thread that checks it, from 0, so a check can keep state of its own per thread.
using ItemCheck = std::function<std::optional<report::ResultRow>(std::size_t position, zipcheck::PoolSeat seat,
                                                                 std::size_t worker)>;
/// A worker takes at most this many positions at a time.
inline constexpr std::size_t most_positions_per_take = 8;

/// Called on a worker when it has taken the positions from `first` on, before it checks them,
/// without the run's lock: what the check needs of them can be copied out of a list that grows.
using PositionFetch = std::function<void(std::size_t first, std::size_t count, std::size_t worker)>;

/// Takes the rows in order of position, on the caller's thread.
using RowSink = std::function<void(std::size_t position, report::ResultRow row)>;

/// Checks positions 0 to total - 1 one after the other on the caller's thread. False when the
/// cancel flag stopped it before the last row.
[[nodiscard]] bool run_one_by_one(std::size_t total, const std::atomic<bool>& cancel, const ItemCheck& check,
                                  const RowSink& sink);

/// The same on `jobs` worker threads that share `pool`, with the rows still handed to `sink` in
/// order on the caller's thread, each as soon as it and every one before it are done. When the
/// next row is not there within moments, `before_wait` (if any) runs before the caller's thread waits on.
[[nodiscard]] bool run_in_parallel(std::size_t total, std::size_t jobs, zipcheck::HeldPool& pool,
                                   const std::atomic<bool>& cancel, const ItemCheck& check, const RowSink& sink,
                                   const std::function<void()>& before_wait = {});

/// A parallel run over positions that become known while it goes on: another thread says how
/// many there are so far, and when there will be no more. The rows still go to `sink` in order,
/// and with `rows_wait_for_all` none goes before every position is known (the rows that are
/// done meanwhile wait, as many as the look-ahead holds).
class GrowingRun {
public:
    GrowingRun(std::size_t jobs, zipcheck::HeldPool& pool, const std::atomic<bool>& cancel, const ItemCheck& check,
               const PositionFetch& fetch, const std::function<void()>& before_wait, bool rows_wait_for_all);
    GrowingRun(const GrowingRun&) = delete;
    GrowingRun& operator=(const GrowingRun&) = delete;
    /// Every worker has ended.
    ~GrowingRun();

    /// The positions below `known` may be checked; `complete`: no more will come. Any thread.
    void extend(std::size_t known, bool complete);
    /// As `run_in_parallel`: false when the cancel flag stopped the run before the last row.
    [[nodiscard]] bool hand_on(const RowSink& sink);

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

}  // namespace kestrix::scan
