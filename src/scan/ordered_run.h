#pragma once

#include "report/row.h"
#include "zipcheck/data/held_pool.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace kestrix::scan {

/// The row of the item at a position, or nothing when its check saw the cancel flag. `worker`
/// numbers the thread that checks it, from 0, so a check can keep state of its own per thread.
using ItemCheck = std::function<std::optional<report::ResultRow>(std::size_t position, zipcheck::PoolSeat seat,
                                                                 std::size_t worker)>;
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

}  // namespace kestrix::scan
