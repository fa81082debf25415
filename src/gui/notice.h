#pragma once

#include "report/json.h"
#include "report/status.h"

#include <chrono>
#include <optional>
#include <string>

namespace kestrix::gui {

/// A check shorter than this ends while the user still waits for it; no notification then.
inline constexpr std::chrono::seconds notice_after{10};

/// What the desktop notification of a finished check says.
struct Notice {
    std::string title;
    std::string body;                   // the command line's summary counts
    std::optional<report::Status> worst;  // none when no file was checked
};

/// The notification for a `scan` result that took `ran`: only for a check that was not
/// cancelled, ran at least `notice_after` and ended while the window had no focus.
[[nodiscard]] std::optional<Notice> check_notice(const report::Json& scan_result, std::chrono::nanoseconds ran,
                                                 bool window_focused);

}  // namespace kestrix::gui
