#include "scan/check_run.h"

#include "platform/file_details.h"
#include "platform/processors.h"
#include "scan/ordered_run.h"
#include "platform/file.h"
#include "scan/path_text.h"
#include "scan/row_details.h"
#include "scan/streamed_walk.h"
#include "zipcheck/check.h"

#include <algorithm>
#include <array>
#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace kestrix::scan {

namespace {

using report::ResultRow;
using report::Status;

ResultRow unreadable(std::string_view display, std::optional<std::uint64_t> size = std::nullopt) {
    return ResultRow{.status = Status::unreadable, .file = std::string(display), .file_type = {}, .size_bytes = size};
}

// Each worker keeps the folder of its last file open: the next file is most often in the same
// folder, and then opening it looks up its name alone. A run lets go of its folders at its end.
struct HeldFolder {
    std::filesystem::path::string_type prefix;
    std::optional<platform::FolderHandle> handle;
};

std::expected<platform::ReadOnlyFile, platform::FileError> open_in_folder(const ItemView& item,
                                                                          HeldFolder& held_folder) {
    const NativeView prefix = item.prefix;
    if (!held_folder.handle || held_folder.prefix != prefix) {
        held_folder.handle.reset();
        held_folder.prefix.assign(prefix);
        auto handle = platform::FolderHandle::open(held_folder.prefix);
        if (!handle) return std::unexpected(handle.error());
        held_folder.handle.emplace(std::move(*handle));
    }
    return platform::ReadOnlyFile::open_in(*held_folder.handle, item.name);
}

std::string_view name_of(std::string_view display) {
    const auto cut = display.rfind(display_separator);
    return cut == std::string_view::npos ? display : display.substr(cut + 1);
}

std::optional<ResultRow> checked(const ItemView& item, platform::ReadOnlyFile& file, std::uint64_t size,
                                 const std::atomic<bool>& cancel, const EngineCheck& engine, zipcheck::PoolSeat seat) {
    // Looking at the file took a moment; a cancel that came meanwhile starts no check.
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    const std::string_view name = name_of(item.display);
    const bool container = zipcheck::is_container_name(name);
    OpenedFile opened{.display = item.display, .name = name, .file = file, .size = size};
    const auto outcome = engine(opened, container, cancel, seat);
    const auto verdict = zipcheck::verdict(outcome);
    if (!verdict) return std::nullopt;
    ResultRow row{.status = *verdict, .file = std::string(item.display), .file_type = {}, .size_bytes = size};
    return with_details(std::move(row), outcome);
}

// The way for a file that could not be opened where the listing saw it (it vanished, it is a
// link now, access is denied) or that the listing called special: its details by path, links
// followed, decide whether it has a size and is opened at all.
std::optional<ResultRow> check_by_path(const ItemView& item, const std::atomic<bool>& cancel,
                                       const EngineCheck& engine, zipcheck::PoolSeat seat) {
    const std::filesystem::path path(item.path());
    const auto details = platform::file_details(path);
    if (!details) return unreadable(item.display);
    // Pipes, sockets and devices have no content of their own to check, and opening a pipe
    // would wait for a writer forever; folders that replaced a file since discovery neither.
    if (!details->regular) return unreadable(item.display);
    auto file = platform::ReadOnlyFile::open(path);
    std::expected<platform::OpenFileDetails, platform::FileError> opened;
    if (file) opened = file->details();
    if (!file || !opened) {
        const auto outcome = zipcheck::open_failed(file ? opened.error() : file.error());
        ResultRow row{.status = report::Status::unreadable, .file = std::string(item.display), .file_type = {},
                      .size_bytes = details->size};
        return with_details(std::move(row), outcome);
    }
    return checked(item, *file, opened->size, cancel, engine, seat);
}

// The row of one file, or nothing when the engine saw the cancel flag.
std::optional<ResultRow> check_one(const ItemView& item, const std::atomic<bool>& cancel, const EngineCheck& engine,
                                   zipcheck::PoolSeat seat, HeldFolder& held_folder) {
    if (item.special) return check_by_path(item, cancel, engine, seat);
    auto file = open_in_folder(item, held_folder);
    if (!file) return check_by_path(item, cancel, engine, seat);
    // What opened may have become a folder or a pipe since discovery: its own handle says.
    const auto details = file->details();
    if (!details) return check_by_path(item, cancel, engine, seat);
    if (!details->regular) return unreadable(item.display);
    return checked(item, *file, details->size, cancel, engine, seat);
}

std::optional<ResultRow> row_of(const ItemView& item, const std::atomic<bool>& cancel, const EngineCheck& engine,
                                zipcheck::PoolSeat seat, HeldFolder& held_folder) {
    std::optional<ResultRow> row;
    if (!item.failure)
        row = check_one(item, cancel, engine, seat, held_folder);
    else
        row = unreadable(item.display);
    if (row) row->file_type = report::file_type_of(row->file);
    return row;
}

zipcheck::CheckOutcome engine_check(OpenedFile& opened, bool is_container, const std::atomic<bool>& cancel,
                                    zipcheck::PoolSeat seat) {
    return zipcheck::check_open_file(std::move(opened.file), opened.size, opened.name, is_container, cancel, seat);
}

// A worker's own copy of an item of a list that grows while it is checked: the list's storage
// may move as it grows, the copy not. Its strings keep their room from one file to the next.
struct ItemCopy {
    bool failure = false;
    bool special = false;
    std::string display;
    std::filesystem::path::string_type prefix;
    std::filesystem::path::string_type name;

    void assign(const ItemView& from) {
        failure = from.failure;
        special = from.special;
        display.assign(from.display);
        prefix.assign(from.prefix);
        name.assign(from.name == nullptr ? NativeView() : NativeView(from.name, from.name_len));
    }
    [[nodiscard]] ItemView view() const {
        return ItemView{.failure = failure, .special = special, .display = display, .prefix = prefix,
                        .name = name.c_str(), .name_len = name.size()};
    }
};

}  // namespace

std::size_t default_jobs() { return platform::usable_processors(); }

ScanResult run_checks(const FileList& list, const RowCallback& on_row, const std::atomic<bool>& cancel,
                      const RunOptions& options) {
    ScanResult result;
    const std::size_t total = list.items.size();
    result.total = total;
    result.other_types = list.other_types;
    if (options.keep_rows) result.rows.reserve(total);

    const EngineCheck& engine = options.engine ? options.engine : EngineCheck(engine_check);
    const std::size_t jobs = std::min(options.jobs, total);
    std::vector<HeldFolder> held_folders(std::max<std::size_t>(jobs, 1));
    const ItemCheck check = [&](std::size_t position, zipcheck::PoolSeat seat, std::size_t worker) {
        return row_of(list.items.view(position), cancel, engine, seat, held_folders[worker]);
    };
    const RowSink sink = [&](std::size_t position, ResultRow row) {
        if (on_row) on_row(position + 1, total, row);
        result.counts.add(row.status);
        if (options.keep_rows) result.rows.push_back(std::move(row));
    };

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

ScanResult check_while_listing(const FolderRequest& request, FileList& list, const RowCallback& on_row,
                               const std::atomic<bool>& cancel, const RunOptions& options, bool rows_wait_for_list) {
    ScanResult result;
    const EngineCheck& engine = options.engine ? options.engine : EngineCheck(engine_check);
    const std::size_t jobs = std::max<std::size_t>(options.jobs, 2);
    std::vector<HeldFolder> held_folders(jobs);
    std::vector<std::array<ItemCopy, most_positions_per_take>> copies(jobs);
    std::mutex list_lock;
    // The whole list's length once it is known, else 0 (a list of none has no rows to count).
    std::atomic<std::size_t> known_total{0};

    const PositionFetch fetch = [&](std::size_t first, std::size_t count, std::size_t worker) {
        const std::lock_guard lock(list_lock);
        for (std::size_t at = first; at < first + count; ++at)
            copies[worker][at % most_positions_per_take].assign(list.items.view(at));
    };
    const ItemCheck check = [&](std::size_t position, zipcheck::PoolSeat seat, std::size_t worker) {
        return row_of(copies[worker][position % most_positions_per_take].view(), cancel, engine, seat,
                      held_folders[worker]);
    };
    const RowSink sink = [&](std::size_t position, ResultRow row) {
        if (on_row) on_row(position + 1, known_total.load(), row);
        result.counts.add(row.status);
        if (options.keep_rows) result.rows.push_back(std::move(row));
    };

    std::unique_ptr<zipcheck::HeldPool> own_pool;
    zipcheck::HeldPool* pool = options.pool;
    if (pool == nullptr) {
        own_pool = std::make_unique<zipcheck::HeldPool>(zipcheck::default_pool_allowance, cancel);
        pool = own_pool.get();
    }
    GrowingRun run(jobs, *pool, cancel, check, fetch, options.before_wait, rows_wait_for_list);
    StreamedWalk walk(request.filter, cancel, request.root, request.recursive, list, list_lock,
                      [&](std::size_t known, bool complete) {
                          if (complete) known_total.store(known);
                          run.extend(known, complete);
                      });
    result.cancelled = !run.hand_on(sink);
    walk.finish();
    result.total = list.items.size();
    result.other_types = list.other_types;
    return result;
}

}  // namespace kestrix::scan
