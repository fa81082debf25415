#include "zipcheck/data/deflate_head.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

private:
    void refill() {
        if (in_.size() - pos_ >= sizeof(std::uint64_t)) {
            std::uint64_t v = 0;
            std::memcpy(&v, in_.data() + pos_, sizeof v);
            if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
            // The bits past the whole bytes counted are the next byte's own, so that loading it
            // again later gives the same bits.
            buf_ |= v << count_;
            pos_ += (63 - count_) / 8;
            count_ |= 56;
            return;
        }
        while (count_ <= 56 && pos_ < in_.size()) {
            buf_ |= std::uint64_t{std::to_integer<std::uint8_t>(in_[pos_++])} << count_;
            count_ += 8;
        }
    }

    std::span<const std::byte> in_;
    std::size_t pos_ = 0;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
};

/// A canonical Huffman code as its symbols of each length, each list ascending: enough to
/// decode a handful of symbols bit by bit. It is built as the lengths come, so it needs neither
/// a sort nor a table; the lists are left unset beyond their counts.
template <std::size_t Symbols>
struct Code {
    std::array<std::uint16_t, max_code_bits + 1> count{};
    std::array<std::array<std::uint16_t, Symbols>, max_code_bits + 1> by_length;
    unsigned longest = 0;

    constexpr void add(unsigned sym, unsigned len) { by_length[len][count[len]++] = static_cast<std::uint16_t>(sym); }
    /// Once every length is in: kept apart from `add`, whose every call would otherwise wait on it.
    constexpr void find_longest() {
        longest = 0;
        for (unsigned len = max_code_bits; len >= 1 && longest == 0; --len)
            if (count[len] != 0) longest = len;
    }
};

enum class CodeKind { code_lengths, litlen, dist };

/// zlib's rules for a set of code lengths: none may over-subscribe the code space; only a code
/// of a single one-bit code may leave some unused, and the code-length code none, except that a
/// set of no codes at all is let through for its first symbol to fail.
[[nodiscard]] constexpr bool is_sound(std::span<const std::uint16_t, max_code_bits + 1> count, unsigned longest,
                                      CodeKind kind) {
    if (longest == 0) return true;
    int left = 1;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        left = 2 * left - count[len];
        if (left < 0) return false;
    }
    return left == 0 || (kind != CodeKind::code_lengths && longest == 1);
}

template <std::size_t Symbols>
constexpr Code<Symbols> code_of(std::span<const std::uint8_t, Symbols> lens) {
    Code<Symbols> code{};
    for (std::size_t sym = 0; sym < Symbols; ++sym)
        if (lens[sym] != 0) code.add(static_cast<unsigned>(sym), lens[sym]);
    code.find_longest();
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

template <std::size_t Symbols>
[[nodiscard]] int decode_symbol(Bits& bits, const Code<Symbols>& code) {
    const unsigned have = bits.look_ahead();
    const unsigned ahead = bits.peek(max_code_bits);
    unsigned value = 0, first = 0;
    for (unsigned len = 1; len <= code.longest; ++len) {
        value |= (ahead >> (len - 1)) & 1;
        const unsigned count = code.count[len];
        if (value - first < count) {
            if (len > have) return symbol_short;
            bits.drop(len);
            return code.by_length[len][value - first];
        }
        first = (first + count) << 1;
        value <<= 1;
    }
    // Only an incomplete code of one one-bit code, or of none, gets here: zlib's tables mark
    // what is left as a one-bit invalid code.
    return have >= 1 ? symbol_invalid : symbol_short;
}

/// The code-length code as a 7-bit table of symbol and length, since a block's lengths take
/// hundreds of its symbols.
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
            entries_[0] = entries_[1] = entry(0, 1);
            return true;
        }
        // As many index bits as the longest code: every entry is then a code's own.
        bits_ = longest;
        std::array<unsigned, index_bits + 1> next{};
        for (unsigned len = 2; len <= index_bits; ++len) next[len] = (next[len - 1] + count[len - 1]) << 1;
        for (std::size_t sym = 0; sym < lens.size(); ++sym) {
            const unsigned len = lens[sym];
            if (len == 0) continue;
            const unsigned reversed = reversed_bits[next[len]++] >> (index_bits - len);
            for (unsigned at = reversed; at < 1u << bits_; at += 1u << len) entries_[at] = entry(static_cast<unsigned>(sym), len);
        }
        return true;
    }
    [[nodiscard]] int decode(Bits& bits) const {
        const unsigned have = bits.look_ahead(bits_);
        const std::uint16_t e = entries_[bits.peek(bits_)];
        const unsigned len = e >> 8;
        if (len > have) return symbol_short;
        bits.drop(len);
        return e & 0xff;
    }

private:
    static constexpr unsigned index_bits = 7;
    static constexpr std::uint16_t entry(unsigned sym, unsigned len) { return static_cast<std::uint16_t>(len << 8 | sym); }
    static constexpr std::array<std::uint8_t, 1u << index_bits> reversed_bits = [] {
        std::array<std::uint8_t, 1u << index_bits> r{};
        for (unsigned v = 0; v < r.size(); ++v)
            for (unsigned i = 0; i < index_bits; ++i) r[v] = static_cast<std::uint8_t>(r[v] | ((v >> i) & 1) << (index_bits - 1 - i));
        return r;
    }();
    unsigned bits_ = 1;
    std::array<std::uint16_t, 1u << index_bits> entries_;  // the first 1 << bits_ are set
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
        Code<dynamic_litlen_most> litlen;
        Code<dynamic_dist_most> dist;
        unsigned last_len = 0, end_of_block_len = 0;
        auto put_lengths = [&](std::size_t at, unsigned len, std::size_t repeat) {
            last_len = len;
            if (at <= end_of_block && end_of_block - at < repeat) end_of_block_len = len;
            if (len == 0) return;
            for (std::size_t sym = at; sym < at + repeat; ++sym) {
                if (sym < nlen)
                    litlen.add(static_cast<unsigned>(sym), len);
                else
                    dist.add(static_cast<unsigned>(sym - nlen), len);
            }
        };
        const std::size_t total = nlen + ndist;
        // The hundreds of reads below keep the bits in registers: a copy that no store can touch.
        Bits bits = bits_;
        for (std::size_t have = 0; have < total;) {
            const int sym = cl.decode(bits);
            if (sym == symbol_short) return halt_out_of_input();
            if (sym < 16) {
                put_lengths(have++, static_cast<unsigned>(sym), 1);
                continue;
            }
            unsigned len = 0;
            std::size_t repeat = 0;
            if (sym == 16) {
                if (!bits.need(2)) return halt_out_of_input();
                if (have == 0) return halt(HeadEnd::damaged);
                len = last_len;
                repeat = 3 + bits.take(2);
            } else if (sym == 17) {
                if (!bits.need(3)) return halt_out_of_input();
                repeat = 3 + bits.take(3);
            } else {
                if (!bits.need(7)) return halt_out_of_input();
                repeat = 11 + bits.take(7);
            }
            if (repeat > total - have) return halt(HeadEnd::damaged);
            put_lengths(have, len, repeat);
            have += repeat;
        }
        bits_ = bits;
        if (end_of_block_len == 0) return halt(HeadEnd::damaged);
        litlen.find_longest();
        dist.find_longest();
        if (!is_sound(litlen.count, litlen.longest, CodeKind::litlen) || !is_sound(dist.count, dist.longest, CodeKind::dist))
            return halt(HeadEnd::damaged);
        return symbols(litlen, dist);
    }

    template <std::size_t L, std::size_t D>
    Step symbols(const Code<L>& litlen, const Code<D>& dist) {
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
