#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>

namespace kestrix::zipcheck {

// zlib, libbz2 and isa-l count in 32-bit units; one step never offers them more.
inline constexpr std::size_t max_step_len = std::numeric_limits<unsigned>::max();

[[nodiscard]] inline unsigned step_len(std::size_t n) { return static_cast<unsigned>(std::min(n, max_step_len)); }

// The libraries take their buffers through non-const pointers but never write the input.
template <typename T>
[[nodiscard]] T* input_pointer(std::span<const std::byte> in) {
    return reinterpret_cast<T*>(const_cast<std::byte*>(in.data()));
}

}  // namespace kestrix::zipcheck
