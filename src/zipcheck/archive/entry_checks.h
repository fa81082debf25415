#pragma once

#include "zipcheck/archive/walk_state.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <expected>

namespace kestrix::zipcheck {

/// Compares one central entry with its local header and applies the entry rules to every name it
/// carries. An error means the local header could not be read: the walk ends there.
[[nodiscard]] std::expected<void, ReadError> check_entry_structure(Source& src, const ZipEntry& entry,
                                                                     WalkState& state);

}  // namespace kestrix::zipcheck
