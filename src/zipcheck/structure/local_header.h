#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <expected>
#include <optional>

namespace kestrix::zipcheck {

/// The local header at an absolute offset; nothing when no valid header is there (wrong
/// signature, a name of 0 or more than 4,096 bytes, or a header running off the source);
/// the read error when a read failed.
[[nodiscard]] std::expected<std::optional<LocalHeader>, ReadError> read_local_header(Source& src,
                                                                                       std::uint64_t offset);

/// The same into `h`, whose buffers keep their capacity from one header to the next: a walk
/// reads one header per entry, and a fresh header would allocate its name every time. False
/// when no valid header is there; `h` holds nothing of use then.
[[nodiscard]] std::expected<bool, ReadError> read_local_header_into(Source& src, std::uint64_t offset,
                                                                     LocalHeader& h);

}  // namespace kestrix::zipcheck
