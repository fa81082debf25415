#pragma once

#include "zipcheck/data/decoder.h"

#include <memory>

namespace kestrix::zipcheck {

/// One gzip member inflated by isa-l, every block's header held to zlib's rules; none without
/// memory for it. Only in builds with isa-l.
[[nodiscard]] std::unique_ptr<Decoder> make_isal_gzip_member();

}  // namespace kestrix::zipcheck
