#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <expected>
#include <optional>
#include <string>

namespace kestrix::zipcheck {

/// The end record found by the backward search (with its ZIP64 record), nothing when there is
/// none, or an error text for a damaged ZIP64 tail or impossible offsets.
[[nodiscard]] std::expected<std::optional<ZipEnd>, std::string> locate_end_record(Source& src);

}  // namespace kestrix::zipcheck
