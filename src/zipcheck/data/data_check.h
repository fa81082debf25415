#pragma once

#include "zipcheck/data/data_error.h"
#include "zipcheck/source/source.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

namespace kestrix::zipcheck {

/// How much of a text file is searched for an encoded block.
inline constexpr std::size_t text_window_len = 262'144;

/// An encoded or raw compressed payload inside data the head tests found unremarkable, or none.
/// `head` is the source's first bytes.
[[nodiscard]] std::expected<std::optional<DataRisk>, DataError> data_check(Source& source,
                                                                          std::span<const std::byte> head);

}  // namespace kestrix::zipcheck
