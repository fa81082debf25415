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

/// Whether the directory lists its entries in the order they lie in the file.
[[nodiscard]] bool listed_in_file_order(const std::vector<ZipEntry>& entries);

/// Where the walk reads each entry (directory order): its local header with the name and extra
/// the directory gives it, room for a longer local extra, and the first piece of its data.
[[nodiscard]] std::vector<ByteRange> entry_pieces(const std::vector<ZipEntry>& entries);

}  // namespace kestrix::zipcheck
