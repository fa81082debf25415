#pragma once

#include "report/json.h"
#include "report/row.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace kestrix::gui {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::nanoseconds progress_interval = std::chrono::milliseconds(100);

/// The `scan-progress` payload: done, total and the rows since the previous event.
[[nodiscard]] report::Json progress_json(std::size_t done, std::size_t total,
                                         const std::vector<report::ResultRow>& rows);

/// Collects a check's rows and sends them in batches: the first and the last row at once,
/// the others at most once per interval. Lives on the check's thread only.
class ProgressSink {
public:
    using Send = std::function<void(report::Json payload)>;

    ProgressSink(Clock clock, Send send) : clock_(std::move(clock)), send_(std::move(send)) {}

    void on_row(std::size_t done, std::size_t total, const report::ResultRow& row);

    /// Rows sent in events so far: the first rows of the check, in check order.
    [[nodiscard]] std::size_t sent() const { return sent_; }

private:
    Clock clock_;
    Send send_;
    std::vector<report::ResultRow> pending_;
    std::optional<std::chrono::steady_clock::time_point> last_sent_;
    std::size_t sent_ = 0;
};

}  // namespace kestrix::gui
