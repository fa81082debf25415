#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <expected>
#include <string>
#include <vector>

namespace kestrix::zipcheck {

/// Every central entry in directory order, read in one piece. Any damaged record rejects the
/// whole directory (an error text), so the caller falls back to scanning for local headers.
[[nodiscard]] std::expected<std::vector<ZipEntry>, std::string> read_central_directory(Source& src,
                                                                                       const ZipEnd& end);

/// Replaces the 32-bit sizes and offset that say 0xFFFFFFFF with the values of the ZIP64 extra.
/// False when a block runs past the area or a needed value is missing.
[[nodiscard]] bool apply_zip64_extra(std::span<const std::byte> extra, std::uint64_t* uncompressed,
                                     std::uint64_t* compressed, std::uint64_t* local_offset);

}  // namespace kestrix::zipcheck
