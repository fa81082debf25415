#pragma once

#include "zipcheck/source/source.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::zipcheck {

/// How much of a text file is searched for an encoded block.
inline constexpr std::size_t text_window_len = 262'144;

/// The name of an encoded or raw compressed payload inside data the head tests found unremarkable;
/// none; or an error text (empty) when the data could not be read. `head` is the source's first bytes.
[[nodiscard]] std::expected<std::optional<std::string_view>, std::string> data_check(
    Source& source, std::span<const std::byte> head);

}  // namespace kestrix::zipcheck
