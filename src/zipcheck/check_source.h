#pragma once

#include "zipcheck/check.h"
#include "zipcheck/source/source.h"

#include <expected>
#include <string>

namespace kestrix::zipcheck {

/// Checks one source as a container, or classifies it by its head as a plain file and runs the
/// checks its kind needs. `is_preset` adds the search for ZIP signatures inside XML data files.
[[nodiscard]] std::expected<CheckOutcome, std::string> check_source(Source& src, bool is_container, bool is_preset);

}  // namespace kestrix::zipcheck
