#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <expected>

namespace kestrix::zipcheck {

/// True when the source ends exactly with an end record whose directory (or empty archive) is
/// where the record says: a ZIP behind a stub, not one with bytes after it.
[[nodiscard]] bool looks_like_zip(Source& src);

/// Whether the 4-byte signature occurs anywhere; the error of a window read that failed.
[[nodiscard]] std::expected<bool, ReadError> find_zip_signature(Source& src, const Signature& sig);

}  // namespace kestrix::zipcheck
