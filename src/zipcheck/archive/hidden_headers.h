#pragma once

#include "zipcheck/archive/walk_state.h"
#include "zipcheck/source/source.h"

#include <expected>

namespace kestrix::zipcheck {

/// Adds `hidden_local_header` for every local header that no listed entry accounts for: not at a valid
/// entry offset, and not inside a listed entry's header or data. May sort `state.ranges`.
[[nodiscard]] std::expected<void, ReadError> scan_hidden_headers(Source& src, WalkState& state);

}  // namespace kestrix::zipcheck
