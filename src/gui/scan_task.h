#pragma once

#include "gui/progress.h"
#include "report/json.h"
#include "report/request.h"
#include "scan/check_run.h"
#include "scan/file_list.h"

#include <atomic>
#include <expected>
#include <functional>
#include <string>

namespace kestrix::gui {

/// The two steps of the scan driver, as the window calls them; tests put in their own.
struct ScanDriver {
    std::function<std::expected<scan::FileList, std::string>(const report::Request&, const std::atomic<bool>&)>
        collect;
    /// The run; with `keep_rows` false its result holds no rows, which then went to the callback only.
    std::function<scan::ScanResult(const scan::FileList&, const scan::RowCallback&, const std::atomic<bool>&,
                                   bool keep_rows)>
        run;
};

/// Discovery and the check run of the real scan driver.
[[nodiscard]] ScanDriver real_scan_driver();

/// The check of one `scan` command, on its own thread: discovery, then the run with rows
/// going to `sink`, which sends them all before this returns. A cancel seen after discovery
/// drops the list unchecked. Without `keep_rows` the result holds no rows: the sink's were all.
[[nodiscard]] std::expected<scan::ScanResult, std::string> run_scan_task(const report::Request& request,
                                                                         const std::atomic<bool>& cancel,
                                                                         const ScanDriver& driver, ProgressSink& sink,
                                                                         bool keep_rows = true);

/// rows, total (null when the check never got to the run), cancelled, other_types.
[[nodiscard]] report::Json to_json(const scan::ScanResult& result);

/// The same for a page that keeps the rows of the events: `rows` holds only the rows after the
/// first `rows_sent`, which the events carried (none when the result kept no rows), and the key
/// `rows_sent` follows the others.
[[nodiscard]] report::Json to_json(const scan::ScanResult& result, std::size_t rows_sent);

}  // namespace kestrix::gui
