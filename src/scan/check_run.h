#pragma once

#include "platform/file.h"
#include "report/row.h"
#include "report/status.h"
#include "scan/discovery.h"
#include "scan/file_list.h"
#include "zipcheck/check.h"
#include "zipcheck/data/held_pool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kestrix::scan {

struct ScanResult {
    std::vector<report::ResultRow> rows;  // in the order of the file list; empty unless kept
    std::optional<std::size_t> total;     // items in the list; absent only when no run took place
    bool cancelled = false;
    std::size_t other_types = 0;
    report::StatusCounts counts;  // of the rows handed on, kept or not
};

/// Called on the run's (the caller's) thread, one row at a time in list order, as soon as the row
/// and every row before it exist; `done` counts from 1.
using RowCallback = std::function<void(std::size_t done, std::size_t total, const report::ResultRow& row)>;

/// One file as the run hands it to the engine: opened, with its size read from the open handle.
struct OpenedFile {
    std::string_view display;  // the row's file text
    std::string_view name;     // the file's own name as text
    platform::ReadOnlyFile& file;
    std::uint64_t size;
};

/// The engine's check of one opened file, as `zipcheck::check_open_file` does it; tests put in their own.
using EngineCheck = std::function<zipcheck::CheckOutcome(OpenedFile& file, bool is_container,
                                                         const std::atomic<bool>& cancel, zipcheck::PoolSeat seat)>;

struct RunOptions {
    /// Files checked at once. 1 checks them one after the other on the caller's thread.
    std::size_t jobs = 1;
    /// The held bytes the files of a parallel run share; without one the run makes its own with
    /// `zipcheck::default_pool_allowance`.
    zipcheck::HeldPool* pool = nullptr;
    /// The check of one file; `zipcheck::check_file` when empty.
    EngineCheck engine;
    /// Called on the caller's thread when a parallel run is about to wait for its next row, so
    /// that what was handed on so far can be written out first.
    std::function<void()> before_wait{};
    /// Whether the result holds the rows; a caller that takes each row as it comes (the command
    /// line, over a million files) need not keep them all twice.
    bool keep_rows = true;
};

/// The workers a run uses unless told otherwise: the processors this process may use.
[[nodiscard]] std::size_t default_jobs();

/// Checks the items, `options.jobs` at a time. Never fails: every problem becomes an unreadable row.
/// `cancel` is read before every item and by the engine during every read; a cancelled run keeps
/// the rows of the items before the first one that was not finished.
[[nodiscard]] ScanResult run_checks(const FileList& list, const RowCallback& on_row, const std::atomic<bool>& cancel,
                                    const RunOptions& options = {});

/// A folder check whose files are checked while its folders are still being listed, on
/// `options.jobs` workers (at least two): the list grows in `list`, in its final order, and the
/// rows go to `on_row` in that order, the same rows `collect_files` and `run_checks` give. The
/// callback's `total` is 0 until the whole list is known. With `rows_wait_for_list` no row goes
/// before the whole list is known, and the callback may then read `list`; otherwise `list` is
/// only to be read once the run has returned.
[[nodiscard]] ScanResult check_while_listing(const FolderRequest& request, FileList& list, const RowCallback& on_row,
                                             const std::atomic<bool>& cancel, const RunOptions& options,
                                             bool rows_wait_for_list);

}  // namespace kestrix::scan
