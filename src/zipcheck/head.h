#pragma once

#include <cstddef>
#include <span>

namespace kestrix::zipcheck {

inline constexpr std::size_t plain_head_len = 512;

enum class HeadKind { zip, compressed, other_format, xml, other };

/// What the first bytes of a plain file say it is.
[[nodiscard]] HeadKind classify_head(std::span<const std::byte> head);

}  // namespace kestrix::zipcheck
