#pragma once

#include "zipcheck/check.h"
#include "zipcheck/source/source.h"

namespace kestrix::zipcheck {

/// Checks the ZIP structure of a source: `Findings`, or `Unreadable` when it cannot be read as
/// an archive. Depth 0 is the checked file; each nested archive walks one deeper.
[[nodiscard]] CheckOutcome walk_archive(Source& src, unsigned depth);

}  // namespace kestrix::zipcheck
