#include "scan/check_run.h"

#include "platform/file_details.h"
#include "platform/processors.h"
#include "scan/ordered_run.h"
#include "scan/path_text.h"
#include "scan/row_details.h"
#include "zipcheck/check.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kestrix::scan {

namespace {

using report::ResultRow;
using report::Status;

ResultRow unreadable(const std::string& display, std::optional<std::uint64_t> size = std::nullopt) {
    return ResultRow{.status = Status::unreadable, .file = display, .file_type = {}, .size_bytes = size};
}

// The row of one file, or nothing when the engine saw the cancel flag.
std::optional<ResultRow> check_one(const FileItem& item, const std::atomic<bool>& cancel, const EngineCheck& engine,
                                   zipcheck::PoolSeat seat) {
    const std::filesystem::path path(item.path);
    const auto details = platform::file_details(path);
    if (!details) return unreadable(item.display);
    // Pipes, sockets and devices have no content of their own to check, and opening a pipe
    // would wait for a writer forever; folders that replaced a file since discovery neither.
    if (!details->regular) return unreadable(item.display);
    const std::uint64_t size = details->size;

    const bool container = zipcheck::is_container_name(path_text(path.filename()));
    const auto outcome = engine(path, container, cancel, seat);
    const auto verdict = zipcheck::verdict(outcome);
    if (!verdict) return std::nullopt;
    ResultRow row{.status = *verdict, .file = item.display, .file_type = {}, .size_bytes = size};
    return with_details(std::move(row), outcome);
}

std::optional<ResultRow> row_of(const ScanItem& item, const std::atomic<bool>& cancel, const EngineCheck& engine,
                                zipcheck::PoolSeat seat) {
    std::optional<ResultRow> row;
    if (const auto* file = std::get_if<FileItem>(&item))
        row = check_one(*file, cancel, engine, seat);
    else
        row = unreadable(std::get<ListingFailure>(item).display);
    if (row) row->file_type = report::file_type_of(row->file);
    return row;
}

zipcheck::CheckOutcome engine_check(const std::filesystem::path& path, bool is_container,
                                    const std::atomic<bool>& cancel, zipcheck::PoolSeat seat) {
    return zipcheck::check_file(path, is_container, cancel, seat);
}

}  // namespace

std::size_t default_jobs() { return platform::usable_processors(); }

ScanResult run_checks(const FileList& list, const RowCallback& on_row, const std::atomic<bool>& cancel,
                      const RunOptions& options) {
    ScanResult result;
    const std::size_t total = list.items.size();
    result.total = total;
    result.other_types = list.other_types;
    result.rows.reserve(total);

    const EngineCheck& engine = options.engine ? options.engine : EngineCheck(engine_check);
    const ItemCheck check = [&](std::size_t position, zipcheck::PoolSeat seat) {
        return row_of(list.items[position], cancel, engine, seat);
    };
    const RowSink sink = [&](std::size_t position, ResultRow row) {
        if (on_row) on_row(position + 1, total, row);
        result.rows.push_back(std::move(row));
    };

    const std::size_t jobs = std::min(options.jobs, total);
    if (jobs <= 1) {
        result.cancelled = !run_one_by_one(total, cancel, check, sink);
        return result;
    }
    std::unique_ptr<zipcheck::HeldPool> own_pool;
    zipcheck::HeldPool* pool = options.pool;
    if (pool == nullptr) {
        own_pool = std::make_unique<zipcheck::HeldPool>(zipcheck::default_pool_allowance, cancel);
        pool = own_pool.get();
    }
    result.cancelled = !run_in_parallel(total, jobs, *pool, cancel, check, sink, options.before_wait);
    return result;
}

}  // namespace kestrix::scan
