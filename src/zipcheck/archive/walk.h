#pragma once

#include "zipcheck/check.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/source/source.h"

namespace kestrix::zipcheck {

/// Checks the ZIP structure of a source: `Findings`, or `Unreadable` when it cannot be read as
/// an archive. Depth 0 is the checked file; each nested archive walks one deeper.
/// Walks within a default budget of its own.
[[nodiscard]] CheckOutcome walk_archive(Source& src, unsigned depth);
/// Walks within the file's budget, which every layer and nested archive below draws on.
[[nodiscard]] CheckOutcome walk_archive(Source& src, unsigned depth, CheckBudget& budget);

/// A file whose budget refused some work is not checked, even where no finding says where: such
/// `Findings` get one `budget_spent` for the whole file unless they hold a not-checked finding already.
[[nodiscard]] CheckOutcome mark_unchecked(CheckOutcome outcome, const CheckBudget& budget);

}  // namespace kestrix::zipcheck
