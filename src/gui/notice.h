#pragma once

#include "report/status.h"
#include "scan/check_run.h"

#include <chrono>
#include <optional>
#include <string>

namespace kestrix::gui {

/// A check shorter than this ends while the user still waits for it; no notification then.
inline constexpr std::chrono::seconds notice_after{10};

/// What the desktop notification of a finished check says.
struct Notice {
    std::string title;
    std::string body;                     // the command line's summary counts
    std::optional<report::Status> worst;  // none when no file was checked
};

/// The notification for a check that took `ran`: only for one that was not cancelled and ran
/// at least `notice_after`. The window sends it only when it does not have the focus.
[[nodiscard]] std::optional<Notice> check_notice(const scan::ScanResult& result, std::chrono::nanoseconds ran);

}  // namespace kestrix::gui
