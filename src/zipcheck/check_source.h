#pragma once

#include "zipcheck/check.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/data/data_error.h"
#include "zipcheck/source/source.h"

#include <atomic>
#include <expected>

namespace kestrix::zipcheck {

/// Checks one source as a container, or classifies it by its head as a plain file and runs the
/// checks its kind needs. `is_preset` adds the search for ZIP signatures inside XML data files.
[[nodiscard]] std::expected<CheckOutcome, DataError> check_source(Source& src, bool is_container, bool is_preset);
/// The same within `budget`: once it is spent, what is left is not checked, and the outcome says so.
[[nodiscard]] std::expected<CheckOutcome, DataError> check_source(Source& src, bool is_container, bool is_preset,
                                                                    CheckBudget& budget);

/// Checks `inner` behind a guard on `cancel`, then lets a seen cancel, and after it a remembered
/// operating-system read error, overrule whatever the check reported. The check gets a budget of
/// its own with `limits`, seated in a parallel run's pool when `seat` names one.
[[nodiscard]] CheckOutcome check_guarded(Source& inner, bool is_container, bool is_preset,
                                         const std::atomic<bool>& cancel, BudgetLimits limits = default_budget_limits,
                                         PoolSeat seat = {});

}  // namespace kestrix::zipcheck
