#include "zipcheck/data/gzip_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrix::zipcheck {

namespace {

// Deflate's tables (RFC 1951, 3.2.5 and 3.2.7) and gzip's header flags (RFC 1952, 2.3.1).
constexpr unsigned max_code_bits = 15;
constexpr std::size_t litlen_most = 286;
constexpr std::size_t dist_most = 30;
constexpr std::size_t length_codes = 29;
constexpr unsigned end_of_block = 256;
constexpr std::array<std::uint8_t, 19> code_length_order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr std::array<std::uint8_t, length_codes> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, dist_most> dist_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t flag_header_crc = 0x02, flag_extra = 0x04, flag_name = 0x08, flag_comment = 0x10;
constexpr std::size_t gzip_flags_at = 3;

// Bytes a piece must still hold before an item is begun in it: the longest dynamic header is
// 17 + 57 + 316 * 14 bits (563 bytes), one symbol with its extra bits 48 bits; a peek loads 8 bytes.
constexpr std::size_t header_need = 640;
constexpr std::size_t symbol_need = 16;
// How much of a new piece is joined to what the last one left, enough for any item begun in the
// carried bytes to end in the joined ones.
constexpr std::size_t join_len = 2 * header_need;

enum class CodeKind { code_lengths, litlen, dist };

// A table entry: its symbol above the length of its code, 0 where the code is longer than the table's bits.
constexpr unsigned entry_len_bits = 6;
constexpr unsigned entry_len_mask = (1u << entry_len_bits) - 1;

/// Builds `code` from `lens` where zlib would: no length set may over-subscribe the code space,
/// and only a code of a single one-bit code may leave some of it unused (the code-length code
/// none). A code-length code of no codes at all, which zlib takes and then reads as lengths of
/// zero, ends in a block without an end-of-block code, which zlib refuses: refused here at once.
template <unsigned T, std::size_t N>
[[nodiscard]] bool build(BlockCode<T, N>& code, std::span<const std::uint8_t> lens, CodeKind kind) {
    code.count.fill(0);
    for (const std::uint8_t len : lens) ++code.count[len];
    code.count[0] = 0;
    unsigned longest = 0;
    for (unsigned len = max_code_bits; len >= 1 && longest == 0; --len)
        if (code.count[len] != 0) longest = len;
    int left = 1;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        left = 2 * left - code.count[len];
        if (left < 0) return false;
    }
    code.entries.fill(0);  // also for a code of none, whose every look-up then fails
    if (longest == 0) return kind == CodeKind::dist;
    if (left > 0 && (kind == CodeKind::code_lengths || longest != 1)) return false;

    std::array<std::uint16_t, max_code_bits + 2> offset{};
    std::array<unsigned, max_code_bits + 1> next{};
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        offset[len + 1] = static_cast<std::uint16_t>(offset[len] + code.count[len]);
        next[len] = (next[len - 1] + code.count[len - 1]) << 1;
    }
    for (std::size_t sym = 0; sym < lens.size(); ++sym) {
        const unsigned len = lens[sym];
        if (len == 0) continue;
        code.sorted[offset[len]++] = static_cast<std::uint16_t>(sym);
        const unsigned canonical = next[len]++;
        if (len > T) continue;
        // The stream sends a code's bits from its first, the peeked bits hold them from the lowest.
        unsigned reversed = 0;
        for (unsigned i = 0; i < len; ++i) reversed |= ((canonical >> i) & 1) << (len - 1 - i);
        for (unsigned at = reversed; at < (1u << T); at += 1u << len)
            code.entries[at] = static_cast<std::uint16_t>(sym << entry_len_bits | len);
    }
    return true;
}

// A code longer than the table's bits, or none where the code leaves space unused: bit by bit.
template <unsigned T, std::size_t N>
[[nodiscard]] int decode_long(const BlockCode<T, N>& code, std::uint64_t bits, unsigned& used) {
    unsigned value = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        value |= static_cast<unsigned>(bits >> (len - 1)) & 1;
        const unsigned count = code.count[len];
        if (value - first < count) {
            used = len;
            return code.sorted[index + value - first];
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

template <unsigned T, std::size_t N>
[[nodiscard]] inline int decode(const BlockCode<T, N>& code, std::uint64_t bits, unsigned& used) {
    const std::uint16_t e = code.entries[bits & ((1u << T) - 1)];
    if ((e & entry_len_mask) != 0) {
        used = e & entry_len_mask;
        return e >> entry_len_bits;
    }
    return decode_long(code, bits, used);
}

constexpr unsigned litlen_bits = GzipBlockCheck::litlen_bits;
constexpr unsigned dist_bits = GzipBlockCheck::dist_bits;

const BlockCode<litlen_bits, 288>& fixed_litlen() {
    static const BlockCode<litlen_bits, 288> code = [] {
        BlockCode<litlen_bits, 288> c{};
        std::array<std::uint8_t, 288> lens{};
        for (std::size_t s = 0; s < lens.size(); ++s) lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        (void)build(c, lens, CodeKind::litlen);
        return c;
    }();
    return code;
}

const BlockCode<dist_bits, 32>& fixed_dist() {
    static const BlockCode<dist_bits, 32> code = [] {
        BlockCode<dist_bits, 32> c{};
        std::array<std::uint8_t, 32> lens{};
        lens.fill(5);
        (void)build(c, lens, CodeKind::dist);
        return c;
    }();
    return code;
}

[[nodiscard]] inline std::uint64_t load_le64(const std::byte* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    return v;
}

/// At least 57 bits from bit `at`; past the window's end they read as zero.
[[nodiscard]] inline std::uint64_t peek(std::span<const std::byte> window, std::size_t at) {
    const std::size_t byte = at / 8;
    std::uint64_t v = 0;
    if (window.size() - std::min(byte, window.size()) >= sizeof v)
        std::memcpy(&v, window.data() + byte, sizeof v);
    else if (byte < window.size())
        std::memcpy(&v, window.data() + byte, window.size() - byte);
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    return v >> (at % 8);
}

[[nodiscard]] inline std::size_t bytes_left(std::span<const std::byte> window, std::size_t at) {
    return window.size() - std::min(at / 8, window.size());
}

enum class SymbolKind { literal, end_of_block, match, invalid };

struct Symbol {
    SymbolKind kind;
    unsigned bits;  // with a match's extra bits and its distance
};

/// The symbol at the start of `bits`, which hold at least the 48 the longest one takes.
template <class Litlen, class Dist>
[[nodiscard]] inline Symbol next_symbol(const Litlen& litlen, const Dist& dist, std::uint64_t bits) {
    unsigned used = 0;
    const int sym = decode(litlen, bits, used);
    if (sym < 0) return {SymbolKind::invalid, 0};
    if (sym < static_cast<int>(end_of_block)) return {SymbolKind::literal, used};
    if (sym == static_cast<int>(end_of_block)) return {SymbolKind::end_of_block, used};
    const auto length_code = static_cast<std::size_t>(sym) - end_of_block - 1;
    if (length_code >= length_codes) return {SymbolKind::invalid, 0};
    const unsigned length_bits = used + length_extra[length_code];
    const int d = decode(dist, bits >> length_bits, used);
    if (d < 0 || static_cast<std::size_t>(d) >= dist_most) return {SymbolKind::invalid, 0};
    return {SymbolKind::match, length_bits + used + dist_extra[static_cast<std::size_t>(d)]};
}

}  // namespace

std::size_t GzipBlockCheck::gzip_header(std::span<const std::byte> in) {
    std::size_t i = 0;
    // The next field the flags announce after `after`.
    const auto next_field = [this](Phase after) {
        if (after < Phase::gzip_extra_len && (flags_ & flag_extra) != 0) {
            field_left_ = 2;
            return Phase::gzip_extra_len;
        }
        if (after < Phase::gzip_name && (flags_ & flag_name) != 0) return Phase::gzip_name;
        if (after < Phase::gzip_comment && (flags_ & flag_comment) != 0) return Phase::gzip_comment;
        if (after < Phase::gzip_header_crc && (flags_ & flag_header_crc) != 0) {
            field_left_ = 2;
            return Phase::gzip_header_crc;
        }
        return Phase::block_header;
    };
    while (i < in.size() && phase_ < Phase::block_header) {
        const auto b = std::to_integer<std::uint8_t>(in[i++]);
        switch (phase_) {
            case Phase::gzip_fixed:
                if (10 - field_left_ == gzip_flags_at) flags_ = b;
                if (--field_left_ == 0) phase_ = next_field(Phase::gzip_fixed);
                break;
            case Phase::gzip_extra_len:
                stored_left_ |= std::uint32_t{b} << (8 * (2 - field_left_));
                if (--field_left_ == 0) {
                    field_left_ = stored_left_;
                    stored_left_ = 0;
                    phase_ = field_left_ > 0 ? Phase::gzip_extra : next_field(Phase::gzip_extra);
                }
                break;
            case Phase::gzip_extra:
                if (--field_left_ == 0) phase_ = next_field(Phase::gzip_extra);
                break;
            case Phase::gzip_name:
            case Phase::gzip_comment:
                if (b == 0) phase_ = next_field(phase_);
                break;
            case Phase::gzip_header_crc:
                if (--field_left_ == 0) phase_ = next_field(Phase::gzip_header_crc);
                break;
            default: break;
        }
    }
    return i;
}

bool GzipBlockCheck::feed(std::span<const std::byte> consumed) {
    if (phase_ < Phase::block_header) consumed = consumed.subspan(gzip_header(consumed));
    if (consumed.empty() || phase_ >= Phase::done) return phase_ != Phase::refused;
    std::size_t at = 0;
    if (carry_len_ > 0) {
        const std::size_t carried = carry_len_;
        const std::size_t take = std::min(consumed.size(), join_len);
        std::memcpy(carry_.data() + carried, consumed.data(), take);
        const auto window = std::span<const std::byte>(carry_).first(carried + take);
        const std::size_t stop = walk(window, carry_bit_, false, carried * 8);
        if (stop < carried * 8 || take == consumed.size()) {
            // The new piece was short: it is all in the window, which is carried on.
            keep_tail(window, stop);
            return phase_ != Phase::refused;
        }
        at = stop - carried * 8;
        carry_len_ = 0;
    }
    keep_tail(consumed, walk(consumed, at, false, SIZE_MAX));
    return phase_ != Phase::refused;
}

bool GzipBlockCheck::finish() {
    if (phase_ == Phase::done) return true;
    if (phase_ < Phase::block_header || phase_ == Phase::refused) return false;
    (void)walk(std::span<const std::byte>(carry_).first(carry_len_), carry_bit_, true, SIZE_MAX);
    return phase_ == Phase::done;
}

void GzipBlockCheck::keep_tail(std::span<const std::byte> window, std::size_t at) {
    const std::size_t from = std::min(at / 8, window.size());
    const std::size_t len = window.size() - from;
    if (phase_ >= Phase::done || len == 0) {
        carry_len_ = 0;
        carry_bit_ = 0;
        return;
    }
    // Never more than an item's need is left behind; anything else is a fault of this walk, and
    // zlib then decides.
    if (len + join_len > carry_.size()) {
        phase_ = Phase::refused;
        return;
    }
    std::memmove(carry_.data(), window.data() + from, len);
    carry_len_ = len;
    carry_bit_ = at % 8;
}

std::size_t GzipBlockCheck::walk(std::span<const std::byte> window, std::size_t at, bool last, std::size_t until) {
    while (at < until) {
        Walk w = Walk::stop;
        switch (phase_) {
            case Phase::block_header: w = block_header(window, at, last); break;
            case Phase::coded: w = symbols(window, at, last); break;
            case Phase::stored: {
                const std::size_t skip = std::min<std::size_t>(stored_left_, bytes_left(window, at));
                at += skip * 8;
                stored_left_ -= static_cast<std::uint32_t>(skip);
                if (stored_left_ == 0) {
                    phase_ = final_block_ ? Phase::done : Phase::block_header;
                    w = Walk::more;
                }
                break;
            }
            default: break;
        }
        if (w == Walk::stop) break;
    }
    return at;
}

GzipBlockCheck::Walk GzipBlockCheck::block_header(std::span<const std::byte> window, std::size_t& at, bool last) {
    if (!last && bytes_left(window, at) < header_need) return Walk::stop;
    const std::uint64_t bits = peek(window, at);
    final_block_ = (bits & 1) != 0;
    const auto type = static_cast<unsigned>(bits >> 1) & 3;
    at += 3;
    Walk w = Walk::more;
    switch (type) {
        case 0: {
            at = (at + 7) / 8 * 8;
            const std::uint64_t lens = peek(window, at);
            const auto len = static_cast<std::uint32_t>(lens & 0xffff);
            if (len != (~(lens >> 16) & 0xffff)) phase_ = Phase::refused;
            at += 32;
            stored_left_ = len;
            if (phase_ != Phase::refused) phase_ = Phase::stored;
            break;
        }
        case 1:
            fixed_code_ = true;
            phase_ = Phase::coded;
            break;
        case 2: w = dynamic_header(window, at, last); break;
        default: phase_ = Phase::refused; break;
    }
    if (at > window.size() * 8) phase_ = Phase::refused;
    return phase_ == Phase::refused ? Walk::stop : w;
}

GzipBlockCheck::Walk GzipBlockCheck::dynamic_header(std::span<const std::byte> window, std::size_t& at, bool /*last*/) {
    const auto refuse = [this] {
        phase_ = Phase::refused;
        return Walk::stop;
    };
    std::uint64_t bits = peek(window, at);
    const std::size_t nlen = (bits & 31) + 257;
    const std::size_t ndist = ((bits >> 5) & 31) + 1;
    const std::size_t ncode = ((bits >> 10) & 15) + 4;
    at += 14;
    if (nlen > litlen_most || ndist > dist_most) return refuse();
    bits = peek(window, at);  // 57 bits: all 19 lengths of three bits
    std::array<std::uint8_t, code_length_order.size()> cl_lens{};
    for (std::size_t i = 0; i < ncode; ++i) cl_lens[code_length_order[i]] = static_cast<std::uint8_t>(bits >> (3 * i) & 7);
    at += 3 * ncode;
    BlockCode<7, 19> cl;
    if (!build(cl, cl_lens, CodeKind::code_lengths)) return refuse();

    std::array<std::uint8_t, litlen_most + dist_most> lens{};
    const std::size_t total = nlen + ndist;
    const std::size_t end_bits = window.size() * 8;
    for (std::size_t have = 0; have < total;) {
        if (at > end_bits) return refuse();
        bits = peek(window, at);
        unsigned used = 0;
        const int sym = decode(cl, bits, used);
        if (sym < 0) return refuse();
        at += used;
        bits >>= used;
        if (sym < 16) {
            lens[have++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t len = 0;
        std::size_t repeat = 0;
        if (sym == 16) {
            if (have == 0) return refuse();
            len = lens[have - 1];
            repeat = 3 + (bits & 3);
            at += 2;
        } else if (sym == 17) {
            repeat = 3 + (bits & 7);
            at += 3;
        } else {
            repeat = 11 + (bits & 127);
            at += 7;
        }
        if (repeat > total - have) return refuse();
        std::fill_n(lens.begin() + static_cast<std::ptrdiff_t>(have), repeat, len);
        have += repeat;
    }
    if (at > end_bits || lens[end_of_block] == 0) return refuse();
    if (!build(litlen_, std::span<const std::uint8_t>(lens).first(nlen), CodeKind::litlen) ||
        !build(dist_, std::span<const std::uint8_t>(lens).subspan(nlen, ndist), CodeKind::dist))
        return refuse();
    fixed_code_ = false;
    phase_ = Phase::coded;
    return Walk::more;
}

GzipBlockCheck::Walk GzipBlockCheck::symbols(std::span<const std::byte> window, std::size_t& at, bool last) {
    const BlockCode<litlen_bits, 288>& litlen = fixed_code_ ? fixed_litlen() : litlen_;
    const BlockCode<dist_bits, 32>& dist = fixed_code_ ? fixed_dist() : dist_;
    const std::size_t end_bits = window.size() * 8;
    // Below this bit a symbol and its extra bits lie wholly in the window, so that its bits are
    // taken without a check: this loop runs once a symbol, as often as the inflater's own.
    const std::size_t sure_end = window.size() > symbol_need ? (window.size() - symbol_need) * 8 : 0;
    std::size_t pos = at;
    const auto refuse = [&] {
        at = pos;
        phase_ = Phase::refused;
        return Walk::stop;
    };
    const auto block_ends = [&] {
        at = pos;
        phase_ = final_block_ ? Phase::done : Phase::block_header;
        return Walk::more;
    };
    if (pos < sure_end) {
        // The bits buffered, topped up before each symbol to at least 56 from the bytes that
        // follow them: `next` is the first byte not yet in, `left` how many bits are.
        std::size_t next = pos / 8;
        std::uint64_t buf = 0;
        unsigned left = 0;
        const auto top_up = [&] {
            buf |= load_le64(window.data() + next) << left;
            next += (63 - left) / 8;
            left |= 56;
        };
        top_up();
        buf >>= pos % 8;
        left -= static_cast<unsigned>(pos % 8);
        while ((pos = next * 8 - left) < sure_end) {
            top_up();
            const Symbol symbol = next_symbol(litlen, dist, buf);
            if (symbol.kind == SymbolKind::invalid) return refuse();
            buf >>= symbol.bits;
            left -= symbol.bits;
            if (symbol.kind == SymbolKind::end_of_block) {
                pos = next * 8 - left;
                return block_ends();
            }
        }
    }
    // The window's last bytes: a piece waits for the next, the member's end is read with care.
    if (!last) {
        at = pos;
        return Walk::stop;
    }
    for (;;) {
        if (pos >= end_bits) return refuse();
        const Symbol symbol = next_symbol(litlen, dist, peek(window, pos));
        if (symbol.kind == SymbolKind::invalid) return refuse();
        pos += symbol.bits;
        if (symbol.kind == SymbolKind::end_of_block) return pos > end_bits ? refuse() : block_ends();
    }
}

}  // namespace kestrix::zipcheck
