/*
 * Compresses in a single deflate call, which works because the output buffer is sized for the
 * worst case beforehand.
 */
#include "zlib_deflate.h"

#include <zlib.h>

namespace kestrix::bench {

std::string zlib_deflate(std::string_view in, int level, int window_bits) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // Asked after deflateInit2, since the bound depends on the level and wrapper set there.
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace kestrix::bench
