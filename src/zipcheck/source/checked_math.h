#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace kestrix::zipcheck {

/// a + b, or nothing when the sum does not fit: offsets from a file must never wrap.
[[nodiscard]] constexpr std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) return std::nullopt;
    return a + b;
}

/// a + b, held at the largest value instead of wrapping: the end of a range that may run off the file.
[[nodiscard]] constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace kestrix::zipcheck
