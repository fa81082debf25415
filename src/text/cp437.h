#pragma once

#include <string>
#include <string_view>

namespace kestrix::text {

/// IBM PC code page 437 as UTF-8: bytes below 0x80 stand for themselves.
[[nodiscard]] std::string decode_cp437(std::string_view bytes);

}  // namespace kestrix::text
