/*
 * Drives decoders step by step over packed sample data and checks that a whole stream comes back
 * unchanged, while one cut in half is not reported complete. `decode` runs the loop and reduces
 * the decoder's statuses to one of three ends. Two further tests cover restarting a decoder and
 * the choice between a fast result and zlib's.
 */
#include "zipcheck/data/decoder.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <string>

namespace kestrix::zipcheck {
namespace {

// Negative window bits make zlib write bare deflate, without header or checksum. `deflateBound`
// gives room for the worst case, so a single Z_FINISH call completes the stream, and the buffer is
// then cut to the bytes written.
Bytes raw_deflate(std::span<const std::byte> data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

enum class Ends { complete, stands_still, refused };

// Steps the decoder over `input` in pieces of 1,000 bytes into pieces of 4,096, as the drivers do.
Ends decode(Codec codec, const Bytes& input, Bytes& output) {
    const auto decoder = make_decoder(codec);
    if (!decoder || !decoder->ready()) return Ends::refused;
    std::span<const std::byte> left(input);
    std::byte piece[4096];
    for (;;) {
        // The flag passed to `step` turns true once the piece covers all that is left: 2,500 bytes
        // taken whole go in as 1,000, 1,000 and 500, and only the third call has it set. Bytes not
        // consumed are offered again.
        const auto in = left.first(std::min<std::size_t>(left.size(), 1000));
        const DecodeStep step = decoder->step(in, piece, in.size() == left.size());
        left = left.subspan(step.consumed);
        output.insert(output.end(), piece, piece + step.produced);
        if (step.status == DecodeStep::Status::end) return Ends::complete;
        if (step.status == DecodeStep::Status::error) return Ends::refused;
        // A cut stream can leave the decoder waiting for input that never comes; without this exit
        // the loop would repeat the same call forever.
        if (step.consumed == 0 && step.produced == 0) return Ends::stands_still;
    }
}

TEST(Decoder, EveryCodecDecodesASoundStreamAndNeverEndsACutOne) {
    const Bytes text = fixtures::printable_text(50'000);
    const struct {
        Codec codec;
        Bytes packed;
    } cases[] = {
        {Codec::raw_deflate, raw_deflate(text)}, {Codec::gzip_zlib, fixtures::gzip(text)},
        {Codec::gzip_fastest, fixtures::gzip(text)}, {Codec::bzip2, fixtures::bzip2(text)},
        {Codec::lzma_alone, fixtures::lzma_alone(text)}, {Codec::xz, fixtures::xz(text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        Bytes whole;
        ASSERT_EQ(decode(c.codec, c.packed, whole), Ends::complete);
        EXPECT_EQ(fixtures::text_of(whole), fixtures::text_of(text));

        Bytes part;
        const Bytes cut(c.packed.begin(), c.packed.begin() + static_cast<std::ptrdiff_t>(c.packed.size() / 2));
        // Either other end will do: a missing tail may show as an error or as a decoder that makes
        // no more progress.
        EXPECT_NE(decode(c.codec, cut, part), Ends::complete);
        EXPECT_LE(part.size(), text.size());
    }
}

TEST(Decoder, OnlyTheRawInflaterStartsAgainKeepingItsState) {
    const Bytes text = fixtures::bytes_of("a short entry, twice");
    const Bytes packed = raw_deflate(text);
    const auto inflate = make_decoder(Codec::raw_deflate);
    ASSERT_TRUE(inflate && inflate->ready());
    // The second round runs on a decoder that has already finished a stream, so it passes only if
    // `restart` made it ready again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::byte out[64];
        const DecodeStep step = inflate->step(packed, out, true);
        EXPECT_EQ(step.status, DecodeStep::Status::end);
        EXPECT_EQ(fixtures::text_of(std::span<const std::byte>(out, step.produced)), fixtures::text_of(text));
        EXPECT_TRUE(inflate->restart());
    }
    EXPECT_FALSE(make_decoder(Codec::bzip2)->restart());
}

TEST(KeepZlibVerdict, ZlibDecidesExactlyWhereTheFastPathDidNotFinish) {
    // Calls are counted because the returned text alone would not show that zlib was left unrun
    // when a fast result is present.
    int zlib_runs = 0;
    const auto zlib = [&] {
        ++zlib_runs;
        return std::string("zlib's");
    };
    EXPECT_EQ(keep_zlib_verdict(std::optional<std::string>("fast"), zlib), "fast");
    EXPECT_EQ(zlib_runs, 0);
    EXPECT_EQ(keep_zlib_verdict(std::optional<std::string>(), zlib), "zlib's");
    EXPECT_EQ(zlib_runs, 1);
}

}  // namespace
}  // namespace kestrix::zipcheck
