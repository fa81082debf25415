#pragma once

#include "zipcheck/check.h"
#include "zipcheck/source/source.h"

#include <atomic>
#include <expected>
#include <string>

namespace kestrix::zipcheck {

/// Checks one source as a container, or classifies it by its head as a plain file and runs the
/// checks its kind needs. `is_preset` adds the search for ZIP signatures inside XML data files.
[[nodiscard]] std::expected<CheckOutcome, std::string> check_source(Source& src, bool is_container, bool is_preset);

/// Checks `inner` behind a guard on `cancel`, then lets a seen cancel, and after it a remembered
/// operating-system read error, overrule whatever the check reported.
[[nodiscard]] CheckOutcome check_guarded(Source& inner, bool is_container, bool is_preset,
                                         const std::atomic<bool>& cancel);

}  // namespace kestrix::zipcheck
