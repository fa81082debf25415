// The gzip layer's damaged and forged members against each inflater this build has: the fast one
// must refuse what zlib refuses, stop on the same byte after a sound member and fill a bounded sink
// alike; the layer as a whole must then give exactly what zlib alone gives.
#include "zipcheck/data/layers.h"
#include "zipcheck/data/stream_decoder.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <string>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using fixtures::bytes_of;
using fixtures::gzip;
using fixtures::join;

Bytes le32(std::uint32_t v) {
    Bytes b(4);
    for (std::size_t i = 0; i < 4; ++i) b[i] = std::byte(v >> (8 * i));
    return b;
}

// A member whose deflate stream copies from a preset dictionary it does not carry: every match
// reaches back before the start of the output.
Bytes gzip_reaching_before_its_start(const Bytes& text) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    Bytes raw(deflateBound(&z, text.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = static_cast<uInt>(raw.size());
    deflate(&z, Z_FINISH);
    raw.resize(z.total_out);
    deflateEnd(&z);
    const std::uint32_t crc = crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size());
    return join({bytes_of(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10)), raw, le32(crc),
                 le32(static_cast<std::uint32_t>(text.size()))});
}

Bytes gzip_member(const Bytes& raw, const Bytes& content) {
    const std::uint32_t crc = crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size());
    return join({bytes_of(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10)), raw, le32(crc),
                 le32(static_cast<std::uint32_t>(content.size()))});
}

// Deflate's bits, each byte filled from its lowest bit; a Huffman code goes from its first bit.
class Bits {
public:
    void put(unsigned value, unsigned n) {
        for (unsigned i = 0; i < n; ++i, ++used_) {
            if (used_ % 8 == 0) bytes_.push_back(std::byte{0});
            bytes_.back() |= std::byte(((value >> i) & 1) << (used_ % 8));
        }
    }
    void code(unsigned code, unsigned len) {
        for (unsigned i = len; i-- > 0;) put((code >> i) & 1, 1);
    }
    void to_byte() { used_ = (used_ + 7) / 8 * 8; }
    [[nodiscard]] const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

// The canonical codes of a set of lengths, by symbol.
std::vector<unsigned> canonical_codes(const std::vector<unsigned>& lens) {
    std::vector<unsigned> count(16), next(16), codes(lens.size());
    for (const unsigned len : lens) ++count[len];
    count[0] = 0;
    for (unsigned len = 1; len < 16; ++len) next[len] = (next[len - 1] + count[len - 1]) << 1;
    for (std::size_t sym = 0; sym < lens.size(); ++sym)
        if (lens[sym] != 0) codes[sym] = next[lens[sym]]++;
    return codes;
}

enum class Unused { none, in_code_lengths, in_literals, in_distances };

// Three blocks giving "xyaaz": stored "xy", a dynamic block "aa" whose codes may leave part of
// their space unused, and a final fixed block "z". isa-l decodes the dynamic block either way, as
// no code it uses is missing; zlib refuses an unused part in any of its three codes.
Bytes member_with_a_dynamic_block(Unused unused) {
    Bits out;
    out.put(0, 3);  // a stored block, not the last
    out.to_byte();
    out.put(2, 16);
    out.put(0xfffd, 16);
    out.put('x', 8);
    out.put('y', 8);

    out.put(0, 1);  // a dynamic block, not the last
    out.put(2, 2);
    out.put(0, 5);   // 257 literal/length codes
    out.put(0, 5);   // one distance code
    out.put(14, 4);  // 18 code-length codes, up to that of length 1
    std::vector<unsigned> cl_lens(19);
    cl_lens[18] = 1;
    cl_lens[1] = 2;
    cl_lens[2] = unused == Unused::in_code_lengths ? 3 : 2;
    constexpr std::array<unsigned, 18> order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (const unsigned sym : order) out.put(cl_lens[sym], 3);
    const std::vector<unsigned> cl = canonical_codes(cl_lens);
    const unsigned literal_len = unused == Unused::in_literals ? 2 : 1;
    const unsigned dist_len = unused == Unused::in_distances ? 2 : 1;
    const auto zeros = [&](unsigned n) {
        out.code(cl[18], cl_lens[18]);
        out.put(n - 11, 7);
    };
    const auto length = [&](unsigned len) { out.code(cl[len], cl_lens[len]); };
    zeros(97);  // up to 'a'
    length(literal_len);
    zeros(138);
    zeros(20);  // up to the end of the block
    length(literal_len);
    length(dist_len);
    std::vector<unsigned> lit_lens(257);
    lit_lens['a'] = lit_lens[256] = literal_len;
    const std::vector<unsigned> lit = canonical_codes(lit_lens);
    out.code(lit['a'], literal_len);
    out.code(lit['a'], literal_len);
    out.code(lit[256], literal_len);

    out.put(1, 1);  // the last block, fixed codes
    out.put(1, 2);
    out.code(0x30 + 'z', 8);
    out.code(0, 7);
    return gzip_member(out.bytes(), bytes_of("xyaaz"));
}

// Found by fuzzing: a member whose only block's literal/length code leaves space unused, and
// decodes to nothing before an empty trailer.
constexpr std::array<std::uint8_t, 66> fuzz_unused_literal_space = {
    0x1f, 0x8b, 0x08, 0x00, 0xff, 0xff, 0xff, 0xfb, 0x02, 0x03, 0xed, 0xcc, 0x3b, 0x0e, 0x82, 0x40, 0x00,
    0x40, 0xc1, 0xde, 0x53, 0x90, 0xed, 0x15, 0xed, 0x2c, 0x16, 0x39, 0x8b, 0x81, 0x55, 0xd7, 0x08, 0x18,
    0x3e, 0xc6, 0xe3, 0x4b, 0xe1, 0x29, 0xcc, 0xec, 0xef, 0x4d, 0x6c, 0x3e, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x44, 0x55, 0x00};

// Short matches among many literals: dynamic blocks with much to decode.
Bytes letters_at_random(std::size_t n) {
    Bytes b = fixtures::random_bytes(n, 7);
    for (std::byte& c : b) c = std::byte('a' + (std::to_integer<unsigned>(c) % 16));
    return b;
}

Bytes with_byte(Bytes b, std::size_t at, std::byte value) {
    b[at] = value;
    return b;
}

Bytes flipped(Bytes b, std::size_t at) {
    b[at] ^= std::byte{0x55};
    return b;
}

Bytes cut_to(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

struct Member {
    std::string_view name;
    Bytes input;
    bool want_complete;
};

std::vector<Member> members() {
    const Bytes text = fixtures::printable_text(50'000);
    const Bytes sound = gzip(text);
    const std::size_t n = sound.size();
    return {
        {"sound", sound, true},
        {"sound, then other bytes", join({sound, bytes_of("trailing")}), true},
        // Hundreds of blocks of every kind, read in pieces that end anywhere in them.
        {"sound, letters at random and noise", gzip(join({letters_at_random(400'000), fixtures::random_bytes(300'000), text})),
         true},
        {"sound, then a second member", join({sound, gzip(bytes_of("second"))}), true},
        {"empty member", gzip({}), true},
        {"wrong CRC", flipped(sound, n - 8), false},
        {"wrong length", flipped(sound, n - 2), false},
        {"trailer cut short", cut_to(sound, n - 3), false},
        {"no trailer", cut_to(sound, n - 8), false},
        {"cut in the middle", cut_to(sound, n / 2), false},
        {"header only", cut_to(sound, 10), false},
        {"cut inside the header", cut_to(sound, 6), false},
        {"reserved flag bits", with_byte(sound, 3, std::byte{0xe0}), false},
        {"not deflate", with_byte(sound, 2, std::byte{7}), false},
        {"header CRC flag without a right one", with_byte(sound, 3, std::byte{0x02}), false},
        {"corrupt block header", flipped(flipped(sound, 10), 11), false},
        {"distance before the start", gzip_reaching_before_its_start(text), false},
        {"three kinds of block, every code whole", member_with_a_dynamic_block(Unused::none), true},
        {"code-length code with space unused", member_with_a_dynamic_block(Unused::in_code_lengths), false},
        {"literal code with space unused", member_with_a_dynamic_block(Unused::in_literals), false},
        {"distance code with space unused", member_with_a_dynamic_block(Unused::in_distances), false},
        {"literal code with space unused, found by fuzzing",
         Bytes(reinterpret_cast<const std::byte*>(fuzz_unused_literal_space.data()),
               reinterpret_cast<const std::byte*>(fuzz_unused_literal_space.data()) + fuzz_unused_literal_space.size()),
         false},
    };
}

struct Decoded {
    StreamEnd end;
    std::string bytes;
    std::string after;  // what the reader holds after the member
    bool limit_exceeded;
};

// With `reserved`, the sink is reserved that large before the decoder writes: from 32 MiB on,
// its buffer is one the system may back with large pages.
Decoded decode_member(const Bytes& input, Inflater inflater, std::uint64_t limit, std::uint64_t reserved = 0) {
    PeekReader reader{InputStream(std::span<const std::byte>(input))};
    LimitedSink sink(limit);
    sink.expect(reserved);
    const StreamEnd end = decode_stream(CompressionKind::gzip, reader, sink, inflater);
    const auto rest = reader.peek(64);
    return Decoded{end, fixtures::text_of(sink.bytes()), rest ? fixtures::text_of(*rest) : "", sink.limit_exceeded()};
}

TEST(GzipInflaters, RefuseWhatZlibRefusesAndStopWhereItStops) {
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        const Decoded reference = decode_member(m.input, Inflater::zlib, 1 << 20);
        const Decoded fast = decode_member(m.input, Inflater::fastest, 1 << 20);
        const Decoded in_large_pages = decode_member(m.input, Inflater::fastest, 64 << 20, 64 << 20);
        EXPECT_EQ(reference.end == StreamEnd::complete, m.want_complete);
        EXPECT_EQ(fast.end == StreamEnd::complete, m.want_complete);
        EXPECT_EQ(in_large_pages.end, fast.end);
        EXPECT_EQ(in_large_pages.bytes, fast.bytes);
        EXPECT_EQ(in_large_pages.after, fast.after);
        if (m.want_complete) {
            EXPECT_EQ(fast.bytes, reference.bytes);
            EXPECT_EQ(fast.after, reference.after);
        } else {
            EXPECT_EQ(fast.end, StreamEnd::corrupt);
        }
    }
}

TEST(GzipInflaters, FillABoundedSinkAlike) {
    const Bytes text = fixtures::printable_text(300'000);
    const Bytes packed = gzip(text);
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{65'535}, std::uint64_t{65'536},
                                      std::uint64_t{299'999}, std::uint64_t{300'000}, std::uint64_t{300'001}}) {
        SCOPED_TRACE(limit);
        const Decoded reference = decode_member(packed, Inflater::zlib, limit);
        const Decoded fast = decode_member(packed, Inflater::fastest, limit);
        EXPECT_EQ(fast.bytes, reference.bytes);
        EXPECT_EQ(fast.limit_exceeded, reference.limit_exceeded);
        EXPECT_EQ(fast.end == StreamEnd::complete, reference.end == StreamEnd::complete);
        EXPECT_EQ(reference.limit_exceeded, limit < text.size());
    }
}

// What zlib alone makes of a whole layer, member after member, as decode_layer did before a
// faster library served it.
LayerOutput zlib_layer(const Bytes& input, std::uint64_t limit) {
    PeekReader reader{InputStream(std::span<const std::byte>(input))};
    LimitedSink sink(limit);
    bool failed = false;
    for (;;) {
        if (decode_stream(CompressionKind::gzip, reader, sink, Inflater::zlib) != StreamEnd::complete) {
            failed = true;
            break;
        }
        const auto next = reader.peek(2);
        if (sink.limit_exceeded() || !next || next->size() < 2 || fixtures::text_of(*next) != "\x1f\x8b") break;
    }
    LayerOutput out;
    out.limit_exceeded = sink.limit_exceeded();
    out.failed = sink.alloc_failed() || (failed && !out.limit_exceeded);
    out.bytes = sink.take_bytes();
    return out;
}

TEST(GzipInflaters, ALayerGivesWhatZlibAloneGives) {
    const Bytes first = gzip(bytes_of("first member\n"));
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        // Behind a sound member, so that what is salvaged before the damage shows too.
        const Bytes input = join({first, m.input});
        const LayerOutput got = decode_layer(CompressionKind::gzip, InputStream(std::span<const std::byte>(input)), 1 << 20);
        const LayerOutput want = zlib_layer(input, 1 << 20);
        EXPECT_EQ(fixtures::text_of(got.bytes), fixtures::text_of(want.bytes));
        EXPECT_EQ(got.failed, want.failed);
        EXPECT_EQ(got.limit_exceeded, want.limit_exceeded);
        EXPECT_EQ(got.failed, !m.want_complete);
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
