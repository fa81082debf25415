#pragma once

#include "zipcheck/check.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/source/source.h"

#include <string>
#include <vector>

namespace kestrix::zipcheck {

/// Without a usable central directory, judges the local headers found by scanning the whole
/// source. Nothing can clear such a file: it is `Unreadable` with `reason` unless a risk shows
/// (`no_zip_structure` when there is no end record and no local header either).
[[nodiscard]] CheckOutcome fallback_scan(Source& src, std::vector<Finding> walk_findings, UnreadableCode reason,
                                         unsigned depth, CheckBudget& budget);

}  // namespace kestrix::zipcheck
