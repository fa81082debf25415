#include "scan/check_run.h"

#include "platform/file_details.h"
#include "scan/path_text.h"
#include "scan/row_details.h"
#include "zipcheck/check.h"

#include <utility>


namespace kestrix::scan {

namespace {

using report::ResultRow;
using report::Status;

ResultRow unreadable(const std::string& display, std::optional<std::uint64_t> size = std::nullopt) {
    return ResultRow{.status = Status::unreadable, .file = display, .file_type = {}, .size_bytes = size};
}

// The row of one file, or nothing when the engine saw the cancel flag.
std::optional<ResultRow> check_one(const FileItem& item, const std::atomic<bool>& cancel) {
    const std::filesystem::path path(item.path);
    const auto details = platform::file_details(path);
    if (!details) return unreadable(item.display);
    // Pipes, sockets and devices have no content of their own to check, and opening a pipe
    // would wait for a writer forever; folders that replaced a file since discovery neither.
    if (!details->regular) return unreadable(item.display);
    const std::uint64_t size = details->size;

    const bool container = zipcheck::is_container_name(path_text(path.filename()));
    const auto outcome = zipcheck::check_file(path, container, cancel);
    const auto verdict = zipcheck::verdict(outcome);
    if (!verdict) return std::nullopt;
    ResultRow row{.status = *verdict, .file = item.display, .file_type = {}, .size_bytes = size};
    return with_details(std::move(row), outcome);
}

}  // namespace

ScanResult run_checks(const FileList& list, const RowCallback& on_row, const std::atomic<bool>& cancel) {
    ScanResult result;
    const std::size_t total = list.items.size();
    result.total = total;
    result.other_types = list.other_types;
    result.rows.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        std::optional<ResultRow> row;
        if (const auto* file = std::get_if<FileItem>(&list.items[i]))
            row = check_one(*file, cancel);
        else
            row = unreadable(std::get<ListingFailure>(list.items[i]).display);
        if (!row) {
            result.cancelled = true;
            return result;
        }
        row->file_type = report::file_type_of(row->file);
        if (on_row) on_row(i + 1, total, *row);
        result.rows.push_back(std::move(*row));
    }
    return result;
}

}  // namespace kestrix::scan
