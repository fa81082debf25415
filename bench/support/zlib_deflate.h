#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrix::bench {

/// `in` compressed by zlib in one call: raw deflate for window_bits -15, gzip for 16 + 15.
[[nodiscard]] std::string zlib_deflate(std::string_view in, int level, int window_bits);
[[nodiscard]] inline std::string zlib_deflate(std::span<const unsigned char> in, int level, int window_bits) {
    return zlib_deflate(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()), level, window_bits);
}

}  // namespace kestrix::bench
