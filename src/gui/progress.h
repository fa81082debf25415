#pragma once

#include "gui/packed_rows.h"
#include "report/row.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kestrix::gui {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::nanoseconds progress_interval = std::chrono::milliseconds(100);
/// A batch goes once it holds this many rows, interval or not: a fast check makes tens of
/// thousands per interval, which the page would have to parse in one piece.
inline constexpr std::size_t progress_batch_rows = 2000;

/// Collects a check's rows and sends them in batches as `scan-progress` payloads, JSON text of
/// done, total and the rows since the previous one (as "rows", or packed, see SendPacked): the first and the last row at once, the
/// others at most once per interval or once a full batch waits. Lives on the check's thread only.
class ProgressSink {
public:
    using Send = std::function<void(std::string payload)>;
    /// For rows packed in columns: the payload with the PackedRows members but "packed", whose
    /// text goes apart as `records`, for the page to read as it is.
    using SendPacked = std::function<void(std::string payload, std::string records)>;

    ProgressSink(Clock clock, Send send) : clock_(std::move(clock)), send_(std::move(send)) {}
    ProgressSink(Clock clock, SendPacked send) : clock_(std::move(clock)), send_packed_(std::move(send)) {}

    void on_row(std::size_t done, std::size_t total, const report::ResultRow& row);

    /// Sends the rows that still wait, as after a cancel, when no last row came.
    void flush();

    /// Rows sent so far: the first rows of the check, in check order.
    [[nodiscard]] std::size_t sent() const { return sent_; }

private:
    void send_pending();

    Clock clock_;
    Send send_;
    SendPacked send_packed_;
    // The waiting rows as JSON text, comma-separated: a batch of thousands of rows as a tree of
    // JSON values would cost many times their text, and the text is what goes to the page.
    std::string pending_;
    PackedRows packed_rows_;
    std::size_t pending_rows_ = 0;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_sent_;
    std::size_t sent_ = 0;
};

}  // namespace kestrix::gui
