#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"
#include "zipcheck/structure/zip_error.h"

#include <expected>
#include <optional>

namespace kestrix::zipcheck {

/// The end record found by the backward search (with its ZIP64 record), nothing when there is
/// none, or `damaged_record` for a damaged ZIP64 tail or impossible offsets.
[[nodiscard]] std::expected<std::optional<ZipEnd>, ZipError> locate_end_record(Source& src);

}  // namespace kestrix::zipcheck
