#include "zipcheck/data/deflate_head.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix::zipcheck {

namespace {

// Deflate's own tables (RFC 1951, 3.2.5 and 3.2.7).
constexpr unsigned max_code_bits = 15;
constexpr std::size_t max_litlen_codes = 288;  // the fixed code has two that no stream may use
constexpr std::size_t max_dist_codes = 32;     // likewise
constexpr std::size_t dynamic_litlen_most = 286;
constexpr std::size_t dynamic_dist_most = 30;
constexpr std::size_t code_length_codes = 19;
constexpr unsigned end_of_block = 256;
constexpr std::array<std::uint8_t, code_length_codes> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> dist_base = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                     33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> dist_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

/// The stream's bits, least significant first. Every field asks for exactly the bits it needs,
/// as zlib does, so both run out of input at the same field.
class Bits {
public:
    explicit Bits(std::span<const std::byte> in) : in_(in) {}

    /// Whether `k` (at most 32) more bits are there.
    [[nodiscard]] bool need(unsigned k) {
        if (count_ >= k) return true;
        refill();
        return count_ >= k;
    }
    /// How many of the next `k` bits are there: a code's length decides how many of them it needs.
    [[nodiscard]] unsigned look_ahead(unsigned k = max_code_bits) {
        if (count_ >= k) return k;
        refill();
        return std::min(count_, k);
    }
    [[nodiscard]] unsigned peek(unsigned k) const { return static_cast<unsigned>(buf_ & ((std::uint64_t{1} << k) - 1)); }
    void drop(unsigned k) {
        buf_ >>= k;
        count_ -= k;
    }
    [[nodiscard]] unsigned take(unsigned k) {
        const unsigned v = peek(k);
        drop(k);
        return v;
    }
    /// Stored blocks start at a byte: the bits left of the current one are skipped.
    void to_byte() { drop(count_ % 8); }
    /// At least 56 bits where the input still has them, else all it has: a loop that takes at
    /// most that many per step calls it every step rather than test before it.
    void refill() {
        if (can_refill_fast()) return refill_fast();
        while (count_ <= 56 && pos_ < in_.size()) {
            buf_ |= std::uint64_t{std::to_integer<std::uint8_t>(in_[pos_++])} << count_;
            count_ += 8;
        }
    }

    [[nodiscard]] unsigned count() const { return count_; }
    /// The bits from `skip` on, through `mask`.
    [[nodiscard]] unsigned peek_masked(unsigned skip, unsigned mask) const { return static_cast<unsigned>(buf_ >> skip) & mask; }
    [[nodiscard]] bool can_refill_fast() const { return in_.size() - pos_ >= sizeof(std::uint64_t); }
    /// 56 bits or more, without a test: the input has 8 more bytes.
    void refill_fast() {
        std::uint64_t v = 0;
        std::memcpy(&v, in_.data() + pos_, sizeof v);
        if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
        // The bits past the whole bytes counted are the next byte's own, so that loading it
        // again later gives the same bits.
        buf_ |= v << count_;
        pos_ += (63 - count_) / 8;
        count_ |= 56;
    }

private:
    std::span<const std::byte> in_;
    std::size_t pos_ = 0;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
};

[[nodiscard]] constexpr unsigned longest_of(std::span<const std::uint16_t, max_code_bits + 1> count) {
    for (unsigned len = max_code_bits; len >= 1; --len)
        if (count[len] != 0) return len;
    return 0;
}

/// Where each length's codes start and end in the canonical order, the ends as 15-bit words: a
/// code's length is the first whose end is past the next 15 bits read as a word, most significant
/// first. Past the longest length the ends stay where the last one ended, and one more beyond
/// every word stops the search.
struct Canonical {
    std::array<std::uint32_t, max_code_bits + 1> first{};
    std::array<std::uint32_t, max_code_bits + 2> end{};
};

[[nodiscard]] constexpr Canonical canonical_of(std::span<const std::uint16_t, max_code_bits + 1> count) {
    Canonical c;
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        c.first[len] = code;
        code += count[len];
        c.end[len] = code << (max_code_bits - len);
        code <<= 1;
    }
    c.end[max_code_bits + 1] = 1u << (max_code_bits + 1);
    return c;
}

/// A canonical Huffman code as its symbols of each length, each list ascending: enough to
/// decode a handful of symbols without a table. The fixed code's.
template <std::size_t Symbols>
struct Code {
    std::array<std::uint16_t, max_code_bits + 1> count{};
    std::array<std::array<std::uint16_t, Symbols>, max_code_bits + 1> by_length{};
    unsigned longest = 0;
    Canonical canonical;

    constexpr void add(unsigned sym, unsigned len) { by_length[len][count[len]++] = static_cast<std::uint16_t>(sym); }
    [[nodiscard]] constexpr unsigned symbol(unsigned len, unsigned index) const { return by_length[len][index]; }
};

#if defined(__SSE2__)
// Read from 16 - k, 16 bytes of which the first k are all ones.
constexpr std::array<std::uint8_t, 32> tail_masks = [] {
    std::array<std::uint8_t, 32> m{};
    for (std::size_t i = 0; i < 16; ++i) m[i] = 0xff;
    return m;
}();

// Bits set in a byte, and where in it the k-th set bit is.
constexpr std::array<std::uint8_t, 256> bit_counts = [] {
    std::array<std::uint8_t, 256> c{};
    for (unsigned v = 0; v < c.size(); ++v) c[v] = static_cast<std::uint8_t>(std::popcount(v));
    return c;
}();
constexpr std::array<std::array<std::uint8_t, 8>, 256> nth_bit = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned v = 0; v < t.size(); ++v)
        for (unsigned bit = 0, k = 0; bit < 8; ++bit)
            if ((v >> bit) & 1) t[v][k++] = static_cast<std::uint8_t>(bit);
    return t;
}();
#endif

/// The `index`-th (from 0) of `lens` equal to `len`, which the caller knows is there. `lens` may
/// be read up to 15 bytes past its end.
[[nodiscard]] unsigned nth_of_length(std::span<const std::uint8_t> lens, unsigned len, unsigned index) {
    std::size_t at = 0;
#if defined(__SSE2__)
    // A dynamic code is decoded for a handful of symbols: finding each among the lengths, 16 at
    // a step, costs less than listing every symbol by length as the lengths come. The matches
    // are counted with a sum of bytes, as the processors this is built for need not have a
    // population count.
    const __m128i want = _mm_set1_epi8(static_cast<char>(len));
    const __m128i one = _mm_set1_epi8(1);
    for (;; at += 16) {
        const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lens.data() + at));
        __m128i hit = _mm_cmpeq_epi8(got, want);
        if (lens.size() - at < 16) hit = _mm_and_si128(hit, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail_masks.data() + 16 - (lens.size() - at))));
        const __m128i sums = _mm_sad_epu8(_mm_and_si128(hit, one), _mm_setzero_si128());
        const auto n = static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        if (index < n) {
            // Which of the 16 without a loop: first which byte of the mask, then which bit.
            auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit));
            const unsigned low = bit_counts[hits & 0xff];
            const bool high = index >= low;
            index -= high ? low : 0;
            hits = high ? hits >> 8 : hits & 0xff;
            return static_cast<unsigned>(at) + (high ? 8 : 0) + nth_bit[hits][index];
        }
        index -= n;
    }
#else
    for (;; ++at)
        if (lens[at] == len && index-- == 0) return static_cast<unsigned>(at);
#endif
}

/// A dynamic block's code, as the lengths the block gave it.
struct LengthsCode {
    std::span<const std::uint8_t> lens;
    std::array<std::uint16_t, max_code_bits + 1> count{};
    unsigned longest = 0;
    Canonical canonical;

    [[nodiscard]] unsigned symbol(unsigned len, unsigned index) const { return nth_of_length(lens, len, index); }
};

enum class CodeKind { code_lengths, litlen, dist };

/// zlib's rules for a set of code lengths: none may over-subscribe the code space; only a code
/// of a single one-bit code may leave some unused, and the code-length code none, except that a
/// set of no codes at all is let through for its first symbol to fail.
[[nodiscard]] constexpr bool is_sound(std::span<const std::uint16_t, max_code_bits + 1> count, unsigned longest,
                                      CodeKind kind) {
    if (longest == 0) return true;
    // What is left of the code space only doubles from one length to the next, so once below
    // nothing it stays there: the last length's says it all.
    int left = 1;
    for (unsigned len = 1; len <= max_code_bits; ++len) left = 2 * left - count[len];
    return left == 0 || (left > 0 && kind != CodeKind::code_lengths && longest == 1);
}

/// The same rules from a code's canonical ends: the last length's end is the code space used.
[[nodiscard]] constexpr bool is_sound(const Canonical& c, unsigned longest, CodeKind kind) {
    constexpr std::uint32_t space = 1u << max_code_bits;
    const std::uint32_t used = c.end[max_code_bits];
    if (longest == 0) return true;
    return used == space || (used < space && kind != CodeKind::code_lengths && longest == 1);
}

template <std::size_t Symbols>
constexpr Code<Symbols> code_of(std::span<const std::uint8_t, Symbols> lens) {
    Code<Symbols> code{};
    for (std::size_t sym = 0; sym < Symbols; ++sym)
        if (lens[sym] != 0) code.add(static_cast<unsigned>(sym), lens[sym]);
    code.longest = longest_of(code.count);
    code.canonical = canonical_of(code.count);
    return code;
}

constexpr Code<max_litlen_codes> fixed_litlen_code() {
    std::array<std::uint8_t, max_litlen_codes> lens{};
    for (std::size_t s = 0; s < lens.size(); ++s) lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return code_of<max_litlen_codes>(lens);
}

constexpr Code<max_dist_codes> fixed_dist_code() {
    std::array<std::uint8_t, max_dist_codes> lens{};
    lens.fill(5);
    return code_of<max_dist_codes>(lens);
}

constexpr Code<max_litlen_codes> fixed_litlen = fixed_litlen_code();
constexpr Code<max_dist_codes> fixed_dist = fixed_dist_code();

// What decoding one symbol gives besides a symbol.
constexpr int symbol_short = -1;    // its bits are not all there
constexpr int symbol_invalid = -2;  // they lead to no symbol

constexpr std::array<std::uint8_t, 256> reversed_bytes = [] {
    std::array<std::uint8_t, 256> r{};
    for (unsigned v = 0; v < r.size(); ++v)
        for (unsigned i = 0; i < 8; ++i) r[v] = static_cast<std::uint8_t>(r[v] | ((v >> i) & 1) << (7 - i));
    return r;
}();

template <typename AnyCode>
[[nodiscard]] int decode_symbol(Bits& bits, const AnyCode& code) {
    const unsigned have = bits.look_ahead();
    const unsigned ahead = bits.peek(max_code_bits);
    const unsigned word = static_cast<unsigned>(reversed_bytes[ahead & 0xff] << 7 | reversed_bytes[ahead >> 8] >> 1);
    unsigned len = 1;
    while (word >= code.canonical.end[len]) ++len;
    // Only an incomplete code of one one-bit code, or of none, finds no length: zlib's tables
    // mark what is left as a one-bit invalid code.
    if (len > code.longest) return have >= 1 ? symbol_invalid : symbol_short;
    if (len > have) return symbol_short;
    bits.drop(len);
    return static_cast<int>(code.symbol(len, (word >> (max_code_bits - len)) - code.canonical.first[len]));
}

/// What one code-length symbol does: its own `bits`, then the bits under `mask` added to `base`
/// give how many lengths it sets, `total` bits in all; a literal length sets one, to itself, a
/// repeat 3 to 138, to 0 or (`keeps_last`) to the length before it. As data, so that every
/// symbol takes the same path whatever it is. Eight bytes, so that filling the table moves words.
struct alignas(8) LengthStep {
    std::uint8_t bits;
    std::uint8_t total;
    std::uint8_t mask;
    std::uint8_t base;
    std::uint8_t literal;
    std::uint8_t keeps_last;  // 0 or 0xff
    std::array<std::uint8_t, 2> unused;
};

constexpr std::array<LengthStep, code_length_codes> length_steps = [] {
    std::array<LengthStep, code_length_codes> steps{};
    for (std::uint8_t sym = 0; sym < 16; ++sym) steps[sym] = {.bits = 0, .total = 0, .mask = 0, .base = 1, .literal = sym, .keeps_last = 0, .unused = {}};
    steps[16] = {.bits = 0, .total = 2, .mask = 3, .base = 3, .literal = 0, .keeps_last = 0xff, .unused = {}};
    steps[17] = {.bits = 0, .total = 3, .mask = 7, .base = 3, .literal = 0, .keeps_last = 0, .unused = {}};
    steps[18] = {.bits = 0, .total = 7, .mask = 127, .base = 11, .literal = 0, .keeps_last = 0, .unused = {}};
    return steps;
}();

// The length a repeat of the length before takes when there is none: no length is that long, so
// a block whose counts have one is refused.
constexpr unsigned no_length_yet = max_code_bits + 1;

/// The code-length code as a table of steps indexed by the next bits, as many as its longest
/// code, since a block's lengths take hundreds of its symbols.
class CodeLengthTable {
public:
    [[nodiscard]] bool build(const std::array<std::uint8_t, code_length_codes>& lens) {
        std::array<std::uint16_t, max_code_bits + 1> count{};
        unsigned longest = 0;
        for (const std::uint8_t len : lens) {
            ++count[len];
            longest = std::max<unsigned>(longest, len);
        }
        if (!is_sound(count, longest, CodeKind::code_lengths)) return false;
        if (longest == 0) {
            // zlib reads every symbol of such a code as a length of 0, one bit each.
            bits_ = 1;
            entries_[0] = entries_[1] = step(0, 1);
            return true;
        }
        // As many index bits as the longest code. The table grows a bit a length: the entries of
        // the shorter codes, copied, fill its upper half, and each code of the new length takes
        // its one entry. The code is complete, so every entry is a code's own in the end.
        bits_ = longest;
        std::array<std::uint8_t, index_bits + 2> at{};
        for (unsigned len = 1; len <= index_bits; ++len) at[len + 1] = static_cast<std::uint8_t>(at[len] + count[len]);
        at[0] = at[index_bits + 1];  // the unused ones last
        std::array<std::uint8_t, code_length_codes> by_length{};  // symbols by length, each length's ascending
        for (std::size_t sym = 0; sym < lens.size(); ++sym) by_length[at[lens[sym]]++] = static_cast<std::uint8_t>(sym);
        entries_[0] = entries_[1] = LengthStep{};
        unsigned code = 0;
        std::size_t next = 0;
        for (unsigned len = 1; len <= longest; ++len) {
            const unsigned half = 1u << (len - 1);
            if (len > 1) std::memcpy(&entries_[half], &entries_[0], half * sizeof(LengthStep));
            for (unsigned k = 0; k < count[len]; ++k) entries_[reversed_bits[code++] >> (index_bits - len)] = step(by_length[next++], len);
            code <<= 1;
        }
        return true;
    }
    [[nodiscard]] unsigned index_mask() const { return (1u << bits_) - 1; }
    [[nodiscard]] const LengthStep& operator[](unsigned index) const { return entries_[index]; }

private:
    static constexpr unsigned index_bits = 7;
    static constexpr LengthStep step(std::size_t sym, unsigned len) {
        LengthStep s = length_steps[sym];
        s.bits = static_cast<std::uint8_t>(len);
        s.total = static_cast<std::uint8_t>(s.total + len);
        return s;
    }
    static constexpr std::array<std::uint8_t, 1u << index_bits> reversed_bits = [] {
        std::array<std::uint8_t, 1u << index_bits> r{};
        for (unsigned v = 0; v < r.size(); ++v)
            for (unsigned i = 0; i < index_bits; ++i) r[v] = static_cast<std::uint8_t>(r[v] | ((v >> i) & 1) << (index_bits - 1 - i));
        return r;
    }();
    unsigned bits_ = 1;
    std::array<LengthStep, 1u << index_bits> entries_;  // the first 1 << bits_ are set
};

enum class Step { next_block, stop };

class HeadDecoder {
public:
    HeadDecoder(std::span<const std::byte> in, std::size_t limit) : bits_(in), limit_(limit) {}

    DeflateHead run() {
        for (;;) {
            if (!bits_.need(3)) return out_of_input();
            const bool last = bits_.take(1) == 1;
            Step step = Step::stop;
            switch (bits_.take(2)) {
                case 0: step = stored(); break;
                case 1: step = symbols(fixed_litlen, fixed_dist); break;
                case 2: step = dynamic(); break;
                default: return stop(HeadEnd::damaged);
            }
            if (step == Step::stop) return head_;
            if (last) return stop(HeadEnd::stream_end);
        }
    }

private:
    DeflateHead stop(HeadEnd end) {
        head_.end = end;
        return head_;
    }
    // zlib stops where its input runs out; with the output full that is where it stops anyway.
    DeflateHead out_of_input() { return stop(full() ? HeadEnd::filled : HeadEnd::input_short); }
    Step halt(HeadEnd end) {
        (void)stop(end);
        return Step::stop;
    }
    Step halt_out_of_input() {
        (void)out_of_input();
        return Step::stop;
    }
    [[nodiscard]] bool full() const { return head_.produced == limit_; }
    void put(std::byte b) { head_.bytes[head_.produced++] = b; }

    Step stored() {
        bits_.to_byte();
        if (!bits_.need(32)) return halt_out_of_input();
        unsigned len = bits_.take(16);
        if (len != (~bits_.take(16) & 0xffffu)) return halt(HeadEnd::damaged);
        for (; len > 0; --len) {
            if (full()) return halt(HeadEnd::filled);
            if (!bits_.need(8)) return halt_out_of_input();
            put(std::byte(bits_.take(8)));
        }
        return Step::next_block;
    }

    Step dynamic() {
        if (!bits_.need(14)) return halt_out_of_input();
        const std::size_t nlen = bits_.take(5) + 257;
        const std::size_t ndist = bits_.take(5) + 1;
        const std::size_t ncode = bits_.take(4) + 4;
        if (nlen > dynamic_litlen_most || ndist > dynamic_dist_most) return halt(HeadEnd::damaged);

        std::array<std::uint8_t, code_length_codes> cl_lens{};
        for (std::size_t i = 0; i < ncode; ++i) {
            if (!bits_.need(3)) return halt_out_of_input();
            cl_lens[code_length_order[i]] = static_cast<std::uint8_t>(bits_.take(3));
        }
        CodeLengthTable cl;
        if (!cl.build(cl_lens)) return halt(HeadEnd::damaged);

        // The lengths of both codes come in one run, as a repeat may cross from one to the other.
        // Each step stores 8 bytes of its length whatever its count, into lengths that start
        // at 0: a repeat longer than that is of zeros, which are there already.
        const std::size_t total = nlen + ndist;
        std::array<std::uint8_t, dynamic_litlen_most + dynamic_dist_most + 16> lens{};
        std::array<std::uint16_t, no_length_yet + 1> count{};  // over both codes, 0s included
        unsigned last_len = no_length_yet;
        std::size_t have = 0;
        // The hundreds of reads below keep the bits in registers: a copy that no store can touch.
        Bits bits = bits_;
        const unsigned index_mask = cl.index_mask();
        auto take = [&](const LengthStep& step) {
            const unsigned repeat = step.base + bits.peek_masked(step.bits, step.mask);
            bits.drop(step.total);
            const unsigned len = step.literal | (last_len & step.keeps_last);
            const std::uint64_t run = std::uint64_t{len} * 0x0101010101010101u;
            std::memcpy(lens.data() + have, &run, sizeof run);
            count[len] = static_cast<std::uint16_t>(count[len] + repeat);
            last_len = len;
            have += repeat;
        };
        // While 8 bytes are left, a refill gives four steps their bits (each takes at most 14 of
        // the 56): the refill's read waits on the bits used, so the fewer the better. A fault is
        // noted rather than tested: a repeat of no length yet counts a length too long, a repeat
        // past the end ends the loop past the end.
        while (have < total && bits.can_refill_fast()) {
            bits.refill_fast();
            take(cl[bits.peek_masked(0, index_mask)]);
            if (have >= total) break;
            take(cl[bits.peek_masked(0, index_mask)]);
            if (have >= total) break;
            take(cl[bits.peek_masked(0, index_mask)]);
            if (have >= total) break;
            take(cl[bits.peek_masked(0, index_mask)]);
        }
        if (have > total || count[no_length_yet] != 0) return halt(HeadEnd::damaged);
        // The last bytes: each step checked as zlib checks it, which reads a repeat's code and its
        // count as one field.
        while (have < total) {
            bits.refill();
            const LengthStep& step = cl[bits.peek_masked(0, index_mask)];
            if (bits.count() < step.total) return halt_out_of_input();
            if (step.keeps_last != 0 && have == 0) return halt(HeadEnd::damaged);
            if (step.base + bits.peek_masked(step.bits, step.mask) > total - have) return halt(HeadEnd::damaged);
            take(step);
        }
        bits_ = bits;
        if (lens[end_of_block] == 0) return halt(HeadEnd::damaged);

        LengthsCode litlen{.lens = std::span(lens).first(nlen), .canonical = {}};
        LengthsCode dist{.lens = std::span(lens).subspan(nlen, ndist), .canonical = {}};
        for (const std::uint8_t len : dist.lens) ++dist.count[len];
        for (unsigned len = 1; len <= max_code_bits; ++len) litlen.count[len] = static_cast<std::uint16_t>(count[len] - dist.count[len]);
        litlen.longest = longest_of(litlen.count);
        dist.longest = longest_of(dist.count);
        litlen.canonical = canonical_of(litlen.count);
        dist.canonical = canonical_of(dist.count);
        if (!is_sound(litlen.canonical, litlen.longest, CodeKind::litlen) || !is_sound(dist.canonical, dist.longest, CodeKind::dist))
            return halt(HeadEnd::damaged);
        return symbols(litlen, dist);
    }

    template <typename LitLen, typename Dist>
    Step symbols(const LitLen& litlen, const Dist& dist) {
        for (;;) {
            const int sym = decode_symbol(bits_, litlen);
            if (sym == symbol_short) return halt_out_of_input();
            if (sym == symbol_invalid) return halt(HeadEnd::damaged);
            if (sym < static_cast<int>(end_of_block)) {
                // zlib decodes the symbol after the last one it has room for, then waits.
                if (full()) return halt(HeadEnd::filled);
                put(std::byte(sym));
                continue;
            }
            if (sym == static_cast<int>(end_of_block)) return Step::next_block;
            const auto length_code = static_cast<std::size_t>(sym) - end_of_block - 1;
            if (length_code >= length_base.size()) return halt(HeadEnd::damaged);
            if (!bits_.need(length_extra[length_code])) return halt_out_of_input();
            std::size_t length = length_base[length_code] + bits_.take(length_extra[length_code]);
            const int dsym = decode_symbol(bits_, dist);
            if (dsym == symbol_short) return halt_out_of_input();
            if (dsym == symbol_invalid || static_cast<std::size_t>(dsym) >= dist_base.size()) return halt(HeadEnd::damaged);
            if (!bits_.need(dist_extra[static_cast<std::size_t>(dsym)])) return halt_out_of_input();
            const std::size_t distance = dist_base[static_cast<std::size_t>(dsym)] + bits_.take(dist_extra[static_cast<std::size_t>(dsym)]);
            // zlib looks at the distance only when it has room to copy.
            if (full()) return halt(HeadEnd::filled);
            if (distance > head_.produced) return halt(HeadEnd::damaged);
            for (; length > 0 && !full(); --length) put(head_.bytes[head_.produced - distance]);
            if (length > 0) return halt(HeadEnd::filled);
        }
    }

    Bits bits_;
    std::size_t limit_;
    DeflateHead head_;
};

}  // namespace

std::string_view describe(HeadEnd end) {
    switch (end) {
        case HeadEnd::filled: return "filled";
        case HeadEnd::stream_end: return "stream end";
        case HeadEnd::damaged: return "damaged";
        case HeadEnd::input_short: return "input short";
    }
    return {};
}

DeflateHead decode_deflate_head(std::span<const std::byte> in, std::size_t limit) {
    const std::size_t room = std::min(limit, deflate_head_max);
    if (room == 0) return DeflateHead{.end = HeadEnd::filled};
    return HeadDecoder(in, room).run();
}

}  // namespace kestrix::zipcheck
