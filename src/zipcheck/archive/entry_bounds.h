#pragma once

#include "zipcheck/structure/records.h"

#include <cstdint>
#include <vector>

namespace kestrix::zipcheck {

/// For each entry (directory order), the offset its data must end by: the next local header
/// above it, or the directory for the last one. Entries that share a header offset leave the
/// later ones no room, so one stretch of data is never opened twice.
[[nodiscard]] std::vector<std::uint64_t> entry_bounds(const std::vector<ZipEntry>& entries,
                                                      std::uint64_t directory_start);

}  // namespace kestrix::zipcheck
