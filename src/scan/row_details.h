#pragma once

#include "report/row.h"
#include "zipcheck/check.h"

#include <string>
#include <string_view>

namespace kestrix::scan {

/// `row` with the reasons of its outcome: the findings (the most severe kept first, up to
/// `details_kept`), or the reason the file could not be checked.
[[nodiscard]] report::ResultRow with_details(report::ResultRow row, const zipcheck::CheckOutcome& outcome);

/// Text from a file, safe to print and to put in one line of a report: invalid UTF-8 becomes
/// U+FFFD, C0 controls and DEL their visible pictures (U+2400...), and C1 controls and the marks
/// that reorder text (which could make a name read backwards) U+FFFD.
[[nodiscard]] std::string printable_text(std::string_view bytes);

}  // namespace kestrix::scan
