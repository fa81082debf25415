#pragma once

#include <string>
#include <string_view>

namespace kestrix::text {

/// IBM PC code page 437 as UTF-8: bytes below 0x80 stand for themselves.
[[nodiscard]] std::string decode_cp437(std::string_view bytes);

/// Whether decode_cp437(bytes) equals `utf8`, found without building the decoded text.
[[nodiscard]] bool cp437_decodes_to(std::string_view bytes, std::string_view utf8);

}  // namespace kestrix::text
