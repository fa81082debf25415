// The walk over a gzip member's blocks, fed the member in pieces of every awkward size: a piece
// may end anywhere in a header, a symbol or a stored block, and what it leaves is carried on.
// Run one block at a time, the inflater says where each block ended, exactly or only to its
// whole byte, and the walk must place every block's end where zlib's own decoding does.
#include "zipcheck/data/decoder.h"
#include "zipcheck/data/gzip_blocks.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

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

// Text flushed every hundred bytes: hundreds of blocks of a little output each, as a stream
// written a line at a time has, which the inflater runs on as one stream after the first few.
Bytes member_of_small_blocks() {
    const Bytes text = fixtures::printable_text(60'000);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, text.size()) + 64 * 1024);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < text.size(); at += 100) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(text.data() + at));
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(100, text.size() - at));
        deflate(&z, at + 100 >= text.size() ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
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

// Where zlib finds each block of the member to end, in bits from the member's start.
std::vector<std::uint64_t> block_ends_by_zlib(const Bytes& member) {
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    std::vector<std::byte> out(1 << 20);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(member.data()));
    z.avail_in = static_cast<uInt>(member.size());
    std::vector<std::uint64_t> ends;
    bool header_done = false;
    for (int rc = Z_OK; rc == Z_OK;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_BLOCK);
        if ((z.data_type & 128) == 0) continue;
        if (header_done) ends.push_back(std::uint64_t{z.total_in} * 8 - (z.data_type & 7));
        header_done = true;
        if (rc == Z_OK && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return ends;
}

enum class Told { bits_left, byte_only };

// Feeds the member in pieces up to a few bytes past each block's end, as the inflater takes them,
// and tells the walk where the inflater stopped: what the walk places must be zlib's end.
void place_every_end(const Bytes& member, std::size_t piece, Told told) {
    const std::vector<std::uint64_t> ends = block_ends_by_zlib(member);
    ASSERT_FALSE(ends.empty());
    GzipBlockCheck check(GzipBlockCheck::Follow::headers);
    std::size_t fed = 0;
    const auto feed_to = [&](std::size_t to) {
        to = std::min(to, member.size());
        while (fed < to) {
            const std::size_t n = std::min(piece, to - fed);
            ASSERT_TRUE(check.feed(std::span(member).subspan(fed, n)));
            fed += n;
        }
    };
    for (std::size_t k = 0; k < ends.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "block " << k << " of " << ends.size() << ", ending at bit " << ends[k]);
        const std::uint64_t end_byte = (ends[k] + 7) / 8;
        // The inflater has read a few bytes on; handing them back, it may drop the odd bits.
        const std::uint64_t stop = told == Told::bits_left ? std::min<std::uint64_t>(end_byte + 3, member.size()) : end_byte;
        feed_to(static_cast<std::size_t>(std::max<std::uint64_t>(stop, end_byte + (told == Told::byte_only ? 5 : 0))));
        const auto bits_left = static_cast<unsigned>(stop * 8 - ends[k]);
        const auto placed = check.block_end(stop, told == Told::bits_left ? bits_left : 0);
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(*placed, ends[k]);
        EXPECT_EQ(check.member_done(), k + 1 == ends.size());
    }
}

TEST(GzipBlockCheck, PlacesEveryBlockEndTheInflaterGives) {
    for (const Bytes& member : {member_of_every_kind(), member_of_long_codes(), member_of_small_blocks()}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{640}, std::size_t{4099}, member.size()}) {
            for (const Told told : {Told::bits_left, Told::byte_only}) {
                SCOPED_TRACE(testing::Message() << member.size() << " bytes in pieces of " << piece
                                                << (told == Told::bits_left ? ", bits left told" : ", whole byte told"));
                place_every_end(member, piece, told);
            }
        }
    }
}

// The member's own inflater, stepped with input and room of every awkward size: every step may
// end inside a header, a block or the trailer, and the bytes and the member's end must be zlib's.
TEST(GzipBlockCheck, TheInflaterRunBlockByBlockGivesZlibsBytesInAnyPieces) {
    if (!fast_inflater_built()) GTEST_SKIP() << "no fast inflater in this build";
    const Bytes text = fixtures::printable_text(50'000);
    for (const Bytes& member : {member_of_every_kind(), member_of_long_codes(), fixtures::gzip(text), member_of_small_blocks()}) {
        Bytes want(1 << 20);
        z_stream z{};
        inflateInit2(&z, 16 + MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(member.data()));
        z.avail_in = static_cast<uInt>(member.size());
        z.next_out = reinterpret_cast<Bytef*>(want.data());
        z.avail_out = static_cast<uInt>(want.size());
        ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        want.resize(z.total_out);
        inflateEnd(&z);
        // A byte after the member, which the inflater must leave.
        Bytes input = member;
        input.push_back(std::byte{0x1f});
        for (const auto [in_piece, out_piece] : {std::pair<std::size_t, std::size_t>{1, 4096}, {3, 65'536}, {9, 4097},
                                                 {65'536, 4096}, {4099, 100'000}, {input.size(), want.size() + 1}}) {
            SCOPED_TRACE(testing::Message() << member.size() << " bytes, steps of " << in_piece << " in, " << out_piece << " out");
            const auto decoder = make_decoder(Codec::gzip_fastest);
            ASSERT_TRUE(decoder && decoder->ready());
            Bytes got(want.size() + 1);
            std::size_t in_at = 0, out_at = 0;
            DecodeStep::Status status = DecodeStep::Status::more;
            for (int guard = 0; status == DecodeStep::Status::more && guard < 50'000'000; ++guard) {
                const auto in = std::span<const std::byte>(input).subspan(in_at, std::min(in_piece, input.size() - in_at));
                const auto out = std::span(got).subspan(out_at, std::min(out_piece, got.size() - out_at));
                const DecodeStep step = decoder->step(in, out, in_at + in.size() == input.size());
                in_at += step.consumed;
                out_at += step.produced;
                status = step.status;
                if (status == DecodeStep::Status::more && step.consumed == 0 && step.produced == 0) break;
            }
            ASSERT_EQ(status, DecodeStep::Status::end);
            EXPECT_EQ(in_at, member.size());
            got.resize(out_at);
            EXPECT_TRUE(got == want);
        }
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
