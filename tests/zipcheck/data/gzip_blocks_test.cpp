// The walk over a gzip member's blocks, fed the member in pieces of every awkward size: a piece
// may end anywhere in a header, a symbol or a stored block, and what it leaves is carried on.
#include "zipcheck/data/gzip_blocks.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

namespace kestrix::zipcheck {
namespace {

// A deflate stream of every kind of block: zlib makes dynamic blocks of the text, stored ones of
// the noise and, flushed with Z_PARTIAL_FLUSH, short fixed ones between them.
Bytes member_of_every_kind() {
    const Bytes text = fixtures::printable_text(200'000);
    const Bytes noise = fixtures::random_bytes(100'000);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, text.size() + noise.size()) + 4096);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const auto put = [&](const Bytes& b, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(b.data()));
        z.avail_in = static_cast<uInt>(b.size());
        deflate(&z, flush);
    };
    put(text, Z_PARTIAL_FLUSH);
    put(fixtures::bytes_of("a few words"), Z_PARTIAL_FLUSH);
    put(noise, Z_FULL_FLUSH);
    put(text, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Bytes each half as frequent as the one before, so that the rarest literals and distances take
// codes longer than the walk's tables and leave its fast loop.
Bytes member_of_long_codes() {
    Bytes skewed(300'000);
    std::uint32_t state = 7;
    for (std::byte& b : skewed) {
        state = state * 1'664'525u + 1'013'904'223u;
        b = static_cast<std::byte>(std::countl_zero(state | 1u));  // the high bits are the random ones
    }
    return fixtures::gzip(skewed);
}

bool walk_in_pieces(const Bytes& member, std::size_t piece) {
    GzipBlockCheck check;
    for (std::size_t at = 0; at < member.size(); at += piece)
        if (!check.feed(std::span(member).subspan(at, std::min(piece, member.size() - at)))) return false;
    return check.finish();
}

TEST(GzipBlockCheck, FollowsEveryBlockWhereverThePiecesEnd) {
    for (const Bytes& member : {member_of_every_kind(), member_of_long_codes()}) {
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{15}, std::size_t{16}, std::size_t{17},
              std::size_t{639}, std::size_t{640}, std::size_t{641}, std::size_t{1280}, std::size_t{1281},
              std::size_t{4099}, std::size_t{65'536}, member.size()}) {
            SCOPED_TRACE(testing::Message() << member.size() << " bytes in pieces of " << piece);
            EXPECT_TRUE(walk_in_pieces(member, piece));
        }
    }
}

TEST(GzipBlockCheck, AMemberCutShortNeverEndsItsFinalBlock) {
    const Bytes member = member_of_every_kind();
    for (const std::size_t cut : {std::size_t{10}, member.size() / 3, member.size() - 9}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(walk_in_pieces(Bytes(member.begin(), member.begin() + static_cast<std::ptrdiff_t>(cut)), 4096));
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
