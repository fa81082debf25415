#pragma once

#include "zipcheck/archive/walk_state.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <expected>

namespace kestrix::zipcheck {

/// Compares one central entry with its local header and applies the entry rules to every name it
/// carries. Gives what the local header says of the entry's data, none when no sound header is
/// there; an error means the local header could not be read: the walk ends there.
[[nodiscard]] std::expected<std::optional<LocalLayout>, ReadError> check_entry_structure(Source& src,
                                                                                       const ZipEntry& entry,
                                                                                       WalkState& state);

}  // namespace kestrix::zipcheck
