#pragma once

#include "report/row.h"
#include "scan/file_list.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace kestrix::scan {

struct ScanResult {
    std::vector<report::ResultRow> rows;  // in the order of the file list
    std::optional<std::size_t> total;     // items in the list; absent only when no run took place
    bool cancelled = false;
    std::size_t other_types = 0;
};

/// Called on the run's thread as soon as a row exists; `done` counts from 1.
using RowCallback = std::function<void(std::size_t done, std::size_t total, const report::ResultRow& row)>;

/// Checks the items one after the other. Never fails: every problem becomes an unreadable row.
/// `cancel` is read before every item and by the engine during every read.
[[nodiscard]] ScanResult run_checks(const FileList& list, const RowCallback& on_row, const std::atomic<bool>& cancel);

}  // namespace kestrix::scan
