// The head decoder against zlib, which it stands in for: on every stream, the same bytes, the
// same count, and the same place to stop (room run out, stream ended, refused, input run out).
#include "zipcheck/data/deflate_head.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using Stream = std::vector<std::byte>;

/// zlib given the whole of `in` at once and room for `limit` bytes, as the head read's first step.
DeflateHead zlib_head(std::span<const std::byte> in, std::size_t limit) {
    // `limit` must not exceed the size of `got.bytes`, since zlib is told it may write that many
    // bytes there; the tests ask for at most 4. The negative window size selects bare deflate,
    // with no zlib header or trailer.
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    DeflateHead got;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(got.bytes.data());
    z.avail_out = static_cast<uInt>(limit);
    const int rc = inflate(&z, Z_NO_FLUSH);
    // `avail_out` counts down as zlib writes: with a limit of 4 and 1 left over, 3 bytes were
    // produced.
    got.produced = limit - z.avail_out;
    inflateEnd(&z);
    // The return code is looked at before the count, because a stream can fill the room and end in
    // the same call: `abcd` at a limit of 4 leaves no room, yet returns Z_STREAM_END and counts as
    // the end. The remaining codes, such as Z_BUF_ERROR for an empty input, say only that zlib
    // stopped, so the count tells full room from missing input.
    if (rc == Z_STREAM_END)
        got.end = HeadEnd::stream_end;
    else if (rc == Z_DATA_ERROR)
        got.end = HeadEnd::damaged;
    else
        got.end = got.produced == limit ? HeadEnd::filled : HeadEnd::input_short;
    return got;
}

// None of the checks aborts, so one mismatch shows the end, the count and the bytes together. The
// limit is printed because callers try several on the same stream.
void expect_as_zlib(std::span<const std::byte> in, std::size_t limit) {
    const DeflateHead want = zlib_head(in, limit);
    const DeflateHead got = decode_deflate_head(in, limit);
    EXPECT_EQ(describe(got.end), describe(want.end)) << "limit " << limit;
    EXPECT_EQ(got.produced, want.produced) << "limit " << limit;
    EXPECT_TRUE(std::ranges::equal(got.out(), want.out())) << "limit " << limit;
}

/// Bits in deflate's order: fields least significant bit first, Huffman codes most significant first.
class BitWriter {
public:
    BitWriter& bits(unsigned value, unsigned n) {
        // `n` may be larger than 32, as in the runs of 40 or 260 zero bits used as padding.
        // Shifting a 32-bit value that far is undefined, so the bits beyond are written as 0.
        for (unsigned i = 0; i < n; ++i) put(i < 32 ? (value >> i) & 1 : 0);
        return *this;
    }
    BitWriter& code(unsigned value, unsigned n) {
        // Counts down to send the top bit first: value 2 in 2 bits goes out as 1, then 0, where
        // `bits` would send 0, then 1.
        for (unsigned i = n; i-- > 0;) put((value >> i) & 1);
        return *this;
    }
    // Fills the current byte with zero bits and does nothing on a byte boundary. Stored blocks
    // need it between the block type and the length field.
    BitWriter& align() {
        while (used_ != 0) put(0);
        return *this;
    }
    BitWriter& byte(unsigned b) { return align().bits(b, 8); }
    /// A fixed-code symbol.
    BitWriter& fixed(unsigned sym) {
        // The four ranges are those of deflate's fixed literal/length code. For example, 'a' (97)
        // becomes 0x91 in 8 bits, the end of block (256) becomes 0 in 7 bits, and 286 becomes 0xc6
        // in 8 bits, a code that exists although no stream may use the symbol.
        if (sym < 144) return code(0x30 + sym, 8);
        if (sym < 256) return code(0x190 + sym - 144, 9);
        if (sym < 280) return code(sym - 256, 7);
        return code(0xc0 + sym - 280, 8);
    }
    // Works on a copy and leaves the writer as it was. A byte begun but not full is added with its
    // upper bits zero, so a stream may carry up to seven padding bits after its last field.
    [[nodiscard]] Stream done() {
        Stream s = out_;
        if (used_ != 0) s.push_back(std::byte(partial_));
        return s;
    }

private:
    void put(unsigned bit) {
        // The first bit of a byte lands in bit 0, the order in which deflate reads them.
        partial_ |= bit << used_;
        if (++used_ == 8) {
            out_.push_back(std::byte(partial_));
            partial_ = 0;
            used_ = 0;
        }
    }
    Stream out_;
    // Holds the `used_` bits not yet moved to `out_`; `used_` stays between 0 and 7 from one `put`
    // to the next.
    unsigned partial_ = 0;
    unsigned used_ = 0;
};

// A dynamic block's header whose code-length code gives the eight symbols 0, 1, 2, 3, 8, 9, 17
// and 18 three bits each, in that order: codes 0 to 7.
constexpr unsigned cl_code(unsigned sym) {
    // Codes of equal length are numbered in symbol order, hence 0 to 7. Only the eight symbols
    // named have a code here, so headers built with it can use just the code lengths 1, 2, 3, 8
    // and 9; a length of 4, say, would go out as the code of 18 and garble the header.
    switch (sym) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 8: return 4;
        case 9: return 5;
        case 17: return 6;
        default: return 7;  // 18
    }
}

struct Length {
    // Counts on past the literal/length code into the distance code: with an `nlen` of 257, symbol
    // 257 is distance code 0, and with 259 it is symbol 259.
    unsigned sym;
    unsigned len;
};

/// A dynamic block header coding the lengths listed (symbols of the literal/length code, then
/// `nlen` on those of the distance code), every other length 0.
/// A dynamic block's start up to its code-length code, by default the one of `cl_code`.
BitWriter code_length_header(bool last, unsigned nlen, unsigned ndist, std::vector<std::uint8_t> cl_lens = {}) {
    BitWriter w;
    // Fields are sent less their minimum: 257 literal/length codes as 0, 1 distance code as 0, and
    // 19 code-length codes as 15. Block type 2 is the dynamic one.
    w.bits(last ? 1 : 0, 1).bits(2, 2).bits(nlen - 257, 5).bits(ndist - 1, 5).bits(19 - 4, 4);
    constexpr std::array<unsigned, 19> order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // `cl_lens` is indexed by symbol and needs all 19 entries unless it is empty. The default
    // gives eight symbols three bits each, which uses up the code space exactly (8 times 1/8), so
    // the code is complete.
    if (cl_lens.empty()) {
        cl_lens.assign(19, 0);
        for (unsigned s : {0u, 1u, 2u, 3u, 8u, 9u, 17u, 18u}) cl_lens[s] = 3;
    }
    // The format sends these lengths in its own order and not by symbol, so each is looked up
    // through `order`.
    for (unsigned s : order) w.bits(cl_lens[s], 3);
    return w;
}

BitWriter dynamic_header(bool last, unsigned nlen, unsigned ndist, const std::vector<Length>& lengths,
                         std::vector<std::uint8_t> cl_lens = {}) {
    // A caller's own `cl_lens` changes only the table that is sent. The lengths below are still
    // written with the codes of `cl_code`, which is how a case can pair a faulty table with
    // otherwise ordinary contents.
    BitWriter w = code_length_header(last, nlen, ndist, std::move(cl_lens));
    // Both codes share one list, so a run of zeros may cross from the literal/length lengths into
    // the distance lengths, as the format allows. Every `sym` must be below `nlen + ndist`.
    std::vector<unsigned> all(nlen + ndist, 0);
    for (const Length& l : lengths) all[l.sym] = l.len;
    for (std::size_t i = 0; i < all.size();) {
        if (all[i] != 0) {
            w.code(cl_code(all[i]), 3);
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
        // Symbol 18 covers 11 to 138 zeros and symbol 17 covers 3 to 10. In `minimal`, the 97
        // zeros before 'a' become one 18 with 86 in its extra bits; the 158 between 'a' and the
        // end of block become an 18 with 127 (138 zeros) and an 18 with 9 (20 zeros).
        if (run >= 11) {
            w.code(cl_code(18), 3).bits(static_cast<unsigned>(run - 11), 7);
        } else if (run >= 3) {
            w.code(cl_code(17), 3).bits(static_cast<unsigned>(run - 3), 3);
        } else {
            // One or two zeros are too few for a repeat, so a single zero is written and the next
            // pass looks at the remainder.
            run = 1;
            w.code(cl_code(0), 3);
        }
        i += run;
    }
    return w;
}

// Each part goes through one `deflate` call with its own flush, and the last part should carry
// Z_FINISH to end the stream. Z_SYNC_FLUSH closes the current block, which is how a case gets a
// short first block. The output buffer does not grow, so the packed parts must fit in 64 KiB.
Stream zlib_stream(const std::vector<std::pair<std::string, int>>& parts, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Stream out(1 << 16);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    for (const auto& [text, flush] : parts) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

Stream as_stream(std::string_view s) {
    const auto b = std::as_bytes(std::span(s));
    return Stream(b.begin(), b.end());
}

std::string sample_text() {
    std::string s;
    // The ids differ from line to line while the markup around them repeats, so the text offers
    // zlib both literals and matches.
    for (int i = 0; s.size() < 6'000; ++i) s += "<item id=\"" + std::to_string(i * 7919 % 10007) + "\"/>\n";
    return s;
}

struct Case {
    std::string_view name;
    Stream stream;
    HeadEnd want;  // at a limit of 4
};

// Faulty headers are often followed by codes that would decode well, so that a decoder overlooking
// the fault reports `filled` and fails, where it might otherwise stop for lack of input. In the
// repeat before any length, taking the repeat as three zeros gives 3 + 1 + 138 + 114 + 1 + 1 = 258
// lengths, exactly the 257 and 1 announced. In the repeat of zeros past the end, 97 + 1 + 138 + 20
// + 1 = 257 lengths are followed by three more, two beyond the 258.
std::vector<Case> cases() {
    const unsigned a = 'a', eob = 256;
    // 'a' and the end of block one bit each; one distance code of one bit.
    const std::vector<Length> minimal = {{a, 1}, {eob, 1}, {257, 1}};
    // Five of them, then the end: zlib decodes the fifth before it finds it has no room.
    auto aaaa = [](BitWriter w) { return w.code(0, 1).code(0, 1).code(0, 1).code(0, 1).code(0, 1).code(1, 1).done(); };
    // 'a' 1 bit (code 0), the end of block and a match of length 3 two bits (codes 2 and 3);
    // one distance code.
    const std::vector<Length> with_match = {{a, 1}, {257, 2}, {eob, 2}, {259, 1}};
    // Each stored length is followed by its complement: 2 by 0xfffd, 3 by 0xfffc. With room for 4,
    // the head takes both bytes of the first block and two of the second's three, so it has to
    // cross a block boundary.
    Stream stored_pair = BitWriter{}.bits(0, 1).bits(0, 2).align().bits(2, 16).bits(0xfffd, 16).byte('a').byte('b')
                             .bits(1, 1).bits(0, 2).align().bits(3, 16).bits(0xfffc, 16).byte('c').byte('d').byte('e').done();
    // Full room alone does not stop zlib; it goes on until it has a byte to place. So `abcd` still
    // reaches the stream's end, and a bad block type after four bytes is still damage. Distance
    // code 1 means 2 back, which is damage after one byte, but with the room full a distance of
    // 1,025 is never judged. With no code-length codes, zlib spends one bit on each of the 258
    // lengths: 260 zero bits reach the missing end-of-block code, 100 run out first.
    return {
        {"a dynamic block of text", zlib_stream({{sample_text(), Z_FINISH}}), HeadEnd::filled},
        {"a fixed block", zlib_stream({{"hello", Z_FINISH}}), HeadEnd::filled},
        {"shorter than the room", zlib_stream({{"ab", Z_FINISH}}), HeadEnd::stream_end},
        {"exactly the room, then the end", zlib_stream({{"abcd", Z_FINISH}}), HeadEnd::stream_end},
        {"a first block of two bytes", zlib_stream({{"ab", Z_SYNC_FLUSH}, {sample_text(), Z_FINISH}}), HeadEnd::filled},
        {"four bytes, then a block with nothing", zlib_stream({{"abcd", Z_SYNC_FLUSH}, {"", Z_FINISH}}), HeadEnd::stream_end},
        {"a run: a back-reference inside the head", zlib_stream({{std::string(300, 'P'), Z_FINISH}}), HeadEnd::filled},
        {"stored blocks of two and three bytes", stored_pair, HeadEnd::filled},
        {"stored lengths that disagree", BitWriter{}.bits(1, 1).bits(0, 2).align().bits(5, 16).bits(0x1234, 16).done(),
         HeadEnd::damaged},
        {"a stored block cut short", BitWriter{}.bits(1, 1).bits(0, 2).align().bits(5, 16).bits(0xfffa, 16).byte('x').done(),
         HeadEnd::input_short},
        {"block type 3", BitWriter{}.bits(1, 1).bits(3, 2).done(), HeadEnd::damaged},
        {"four bytes, then block type 3", BitWriter{}.bits(0, 1).bits(1, 2).fixed('a').fixed('b').fixed('c').fixed('d')
                                              .fixed(eob).bits(1, 1).bits(3, 2).done(), HeadEnd::damaged},
        {"a fixed-code length symbol no stream may use", BitWriter{}.bits(1, 1).bits(1, 2).fixed('a').fixed(286).done(),
         HeadEnd::damaged},
        {"a fixed-code distance no stream may use", BitWriter{}.bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(30, 5).done(),
         HeadEnd::damaged},
        {"a distance before the start", BitWriter{}.bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(1, 5).done(),
         HeadEnd::damaged},
        {"a distance before the start, once the room is full", BitWriter{}.bits(1, 1).bits(1, 2).fixed('a').fixed('b')
             .fixed('c').fixed('d').fixed(257).code(20, 5).bits(0, 9).done(), HeadEnd::filled},
        {"a dynamic block of one-bit codes", aaaa(dynamic_header(true, 257, 1, minimal)), HeadEnd::filled},
        {"the one distance code used", dynamic_header(true, 259, 1, with_match).code(0, 1).code(3, 2).code(0, 1).done(),
         HeadEnd::filled},
        {"the one distance code's missing sibling", dynamic_header(true, 259, 1, with_match).code(0, 1).code(3, 2).code(1, 1).done(),
         HeadEnd::damaged},
        {"no distance codes, none used", aaaa(dynamic_header(true, 257, 1, {{a, 1}, {eob, 1}})), HeadEnd::filled},
        {"no distance codes, one used", dynamic_header(true, 259, 1, {{a, 1}, {257, 2}, {eob, 2}}).code(0, 1).code(3, 2).code(0, 1).done(),
         HeadEnd::damaged},
        {"literal codes over-subscribed", aaaa(dynamic_header(true, 257, 1, {{a, 1}, {'b', 1}, {eob, 1}, {257, 1}})),
         HeadEnd::damaged},
        {"literal codes incomplete", aaaa(dynamic_header(true, 257, 1, {{a, 1}, {eob, 2}, {257, 1}})), HeadEnd::damaged},
        {"only an end of block, of one bit", dynamic_header(true, 257, 1, {{eob, 1}}).code(0, 1).done(), HeadEnd::stream_end},
        {"only an end of block, its sibling read", dynamic_header(true, 257, 1, {{eob, 1}}).code(1, 1).done(), HeadEnd::damaged},
        {"no end-of-block code", aaaa(dynamic_header(true, 257, 1, {{a, 1}, {'b', 1}, {257, 1}})), HeadEnd::damaged},
        {"distance codes over-subscribed", aaaa(dynamic_header(true, 257, 3, {{a, 1}, {eob, 1}, {257, 1}, {258, 1}, {259, 1}})),
         HeadEnd::damaged},
        {"distance codes incomplete beyond one bit", aaaa(dynamic_header(true, 257, 2, {{a, 1}, {eob, 1}, {257, 1}, {258, 2}})),
         HeadEnd::damaged},
        {"too many length codes", BitWriter{}.bits(1, 1).bits(2, 2).bits(30, 5).bits(0, 5).bits(0, 4).bits(0, 12).done(),
         HeadEnd::damaged},
        {"too many distance codes", BitWriter{}.bits(1, 1).bits(2, 2).bits(0, 5).bits(30, 5).bits(0, 4).bits(0, 12).done(),
         HeadEnd::damaged},
        {"a repeat before any length",
         BitWriter{}.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(1, 3).bits(0, 3).bits(0, 3).bits(1, 3)
             .code(1, 1).bits(0, 2).bits(0, 40).done(), HeadEnd::damaged},
        {"a repeat before any length, the rest a sound code",
         code_length_header(true, 257, 1, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2})
             .code(2, 2).bits(0, 2).code(1, 2).code(3, 2).bits(127, 7).code(3, 2).bits(103, 7).code(1, 2).code(1, 2)
             .code(0, 1).code(0, 1).code(0, 1).code(0, 1).code(1, 1).done(), HeadEnd::damaged},
        {"a repeat past the last length",
         code_length_header(true, 257, 1).code(cl_code(18), 3).bits(127, 7).code(cl_code(18), 3).bits(127, 7).done(),
         HeadEnd::damaged},
        {"a repeat of zeros past the last length, the rest a sound code",
         aaaa(code_length_header(true, 257, 1).code(cl_code(18), 3).bits(86, 7).code(cl_code(1), 3).code(cl_code(18), 3)
             .bits(127, 7).code(cl_code(18), 3).bits(9, 7).code(cl_code(1), 3).code(cl_code(17), 3).bits(0, 3)),
         HeadEnd::damaged},
        {"a repeat up to the last length", aaaa(code_length_header(true, 257, 1).code(cl_code(18), 3).bits(86, 7)
             .code(cl_code(1), 3).code(cl_code(18), 3).bits(127, 7).code(cl_code(18), 3).bits(9, 7).code(cl_code(1), 3)
             .code(cl_code(1), 3)), HeadEnd::filled},
        {"code-length codes over-subscribed", aaaa(dynamic_header(true, 257, 1, minimal,
             {3, 3, 3, 3, 3, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 3, 3})), HeadEnd::damaged},
        {"code-length codes incomplete", aaaa(dynamic_header(true, 257, 1, minimal,
             {3, 3, 3, 3, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 3, 0})), HeadEnd::damaged},
        {"no code-length codes, bits enough to read every length",
         BitWriter{}.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(0, 12).bits(0, 260).done(), HeadEnd::damaged},
        {"no code-length codes, cut short",
         BitWriter{}.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4).bits(0, 12).bits(0, 100).done(), HeadEnd::input_short},
        {"cut inside the block header", Stream{std::byte{0x05}}, HeadEnd::input_short},
        {"nothing", Stream{}, HeadEnd::input_short},
        {"garbage", as_stream("\xff\xff\xff\xff"), HeadEnd::damaged},
    };
}

TEST(DeflateHead, StopsWhereZlibStopsWithTheSameBytes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Pins the end each case was built for; comparison with zlib alone would also pass if a
        // stream were put together wrongly and showed some other end.
        EXPECT_EQ(describe(decode_deflate_head(c.stream, 4).end), describe(c.want));
        // Smaller limits change the end: "ab" fills a limit of 1 but reaches the stream's end at
        // 2.
        for (std::size_t limit = 1; limit <= 4; ++limit) expect_as_zlib(c.stream, limit);
        // Every cut of it too: zlib then runs out of input at the same field.
        for (std::size_t cut = 0; cut < c.stream.size() && cut < 80; ++cut) expect_as_zlib(std::span(c.stream).first(cut), 4);
        // And followed by more bytes, so that a fault lies where the decoder reads well ahead.
        Stream longer = c.stream;
        // A stream that used to run short is now read on into this filler and may end differently
        // from `want`, so only zlib's answer is compared here.
        longer.resize(longer.size() + 24, std::byte{0xa5});
        for (std::size_t limit = 1; limit <= 4; ++limit) expect_as_zlib(longer, limit);
    }
}

TEST(DeflateHead, AgreesWithZlibOnDamagedStreams) {
    // The seed is fixed and the generator's output is set by the standard, so a failing round can
    // be repeated. The pool starts from every case, including those already damaged.
    std::mt19937 rng(22);
    std::vector<Stream> sound;
    for (const Case& c : cases()) sound.push_back(c.stream);
    sound.push_back(zlib_stream({{sample_text(), Z_FINISH}}, 1));
    sound.push_back(zlib_stream({{std::string(40, 'x') + sample_text(), Z_FINISH}}, 9));
    for (int round = 0; round < 20'000; ++round) {
        Stream s = sound[rng() % sound.size()];
        // An empty stream has no byte to flip, and the remainder by its size below would divide by
        // zero.
        if (s.empty()) continue;
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < flips; ++f) {
            // Flips stay within the first 64 bytes, since four bytes of output seldom depend on
            // anything further in. Two flips may hit the same bit and cancel out, which does no
            // harm because zlib decides what is expected.
            const std::size_t at = rng() % std::min<std::size_t>(s.size(), 64);
            s[at] ^= std::byte(1u << (rng() % 8));
        }
        SCOPED_TRACE(round);
        expect_as_zlib(s, 4);
        // Stops at the first mismatch, so that one fault does not fill the log with thousands of
        // rounds.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
