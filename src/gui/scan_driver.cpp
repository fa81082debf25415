#include "gui/scan_task.h"

#include "scan/discovery.h"

namespace kestrix::gui {

ScanDriver real_scan_driver() {
    return ScanDriver{
        .collect = [](const report::Request& request,
                      const std::atomic<bool>& cancel) -> std::expected<scan::FileList, std::string> {
            // The window writes no report while it checks, so there is no report file to leave out.
            auto list = scan::collect_files(request, std::nullopt, cancel);
            if (!list) return std::unexpected(scan::message(list.error()));
            return std::move(*list);
        },
        .run = [](const scan::FileList& list, const scan::RowCallback& on_row,
                  const std::atomic<bool>& cancel, bool keep_rows) {
            return scan::run_checks(list, on_row, cancel,
                                    scan::RunOptions{.jobs = scan::default_jobs(), .pool = nullptr, .engine = {},
                                                     .keep_rows = keep_rows});
        },
    };
}

}  // namespace kestrix::gui
