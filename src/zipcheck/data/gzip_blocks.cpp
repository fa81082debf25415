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
// Following headers, a coded block's bytes kept for the case its end is in doubt: zlib's own
// blocks are far smaller; a larger one is followed symbol by symbol from there on.
constexpr std::size_t retain_limit = 256 * 1024;

enum class CodeKind { code_lengths, litlen, dist };

// A table entry: its symbol above the length of its code, 0 where the code is longer than the table's bits.
constexpr unsigned entry_len_bits = 6;
constexpr unsigned entry_len_mask = (1u << entry_len_bits) - 1;

// A step: the bits a literal, or a length with its extra bits, or a distance with its extra bits,
// takes. A length is marked a match, so that its distance's bits are added; an end of block, a
// symbol no block may hold and a code longer than the table are marked to leave the fast loop.
constexpr std::uint16_t step_bits_mask = 0x3f;
constexpr std::uint16_t step_match = 0xff00;  // keeps the distance's step
constexpr std::uint16_t step_exit = 0x80;

[[nodiscard]] constexpr std::uint16_t step_of(CodeKind kind, unsigned sym, unsigned len) {
    if (kind == CodeKind::dist)
        return sym < dist_most ? static_cast<std::uint16_t>(len + dist_extra[sym]) : step_exit;
    if (sym < end_of_block) return static_cast<std::uint16_t>(len);
    const std::size_t length_code = sym - end_of_block - 1;
    if (sym == end_of_block || length_code >= length_codes) return step_exit;
    return static_cast<std::uint16_t>((len + length_extra[length_code]) | step_match);
}

/// Counts `lens` into `count` and says whether zlib would build a code of them: no length set may
/// over-subscribe the code space, and only a code of a single one-bit code may leave some of it
/// unused (the code-length code none). A code-length code of no codes at all, which zlib takes
/// and then reads as lengths of zero, ends in a block without an end-of-block code, which zlib
/// refuses: refused here at once.
[[nodiscard]] bool zlib_takes(std::array<std::uint16_t, 16>& count, std::span<const std::uint8_t> lens, CodeKind kind) {
    count.fill(0);
    for (const std::uint8_t len : lens) ++count[len];
    count[0] = 0;
    unsigned longest = 0;
    for (unsigned len = max_code_bits; len >= 1 && longest == 0; --len)
        if (count[len] != 0) longest = len;
    int left = 1;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        left = 2 * left - count[len];
        if (left < 0) return false;
    }
    if (longest == 0) return kind == CodeKind::dist;
    return left == 0 || (kind != CodeKind::code_lengths && longest == 1);
}

/// Fills `code`'s look-ups from `lens`, whose counts zlib took. A code of none fails every look-up.
template <unsigned T, std::size_t N>
void fill_tables(BlockCode<T, N>& code, std::span<const std::uint8_t> lens, CodeKind kind) {
    code.entries.fill(0);
    code.steps.fill(step_exit);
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
        const std::uint16_t step =
            kind == CodeKind::code_lengths ? step_exit : step_of(kind, static_cast<unsigned>(sym), len);
        for (unsigned at = reversed; at < (1u << T); at += 1u << len) {
            code.entries[at] = static_cast<std::uint16_t>(sym << entry_len_bits | len);
            code.steps[at] = step;
        }
    }
}

/// Builds `code` from `lens` where zlib would.
template <unsigned T, std::size_t N>
[[nodiscard]] bool build(BlockCode<T, N>& code, std::span<const std::uint8_t> lens, CodeKind kind) {
    if (!zlib_takes(code.count, lens, kind)) return false;
    fill_tables(code, lens, kind);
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
// The fast loop looks a literal/length up before the top-up to 56 bits: what a step it takes
// without leaving the loop may consume must leave at least the table's bits behind.
static_assert(56 - (litlen_bits + 5 + dist_bits + 13) >= litlen_bits);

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
    std::uint64_t start = fed_;
    fed_ += consumed.size();
    if (phase_ < Phase::block_header) {
        const std::size_t header = gzip_header(consumed);
        consumed = consumed.subspan(header);
        start += header;
        if (phase_ == Phase::block_header) deflate_at_ = start;
    }
    if (consumed.empty() || phase_ >= Phase::done) return phase_ != Phase::refused;
    std::size_t at = 0;
    if (carry_len_ > 0) {
        const std::size_t carried = carry_len_;
        const std::size_t take = std::min(consumed.size(), join_len);
        std::memcpy(carry_.data() + carried, consumed.data(), take);
        carry_len_ += take;
        window_at_ = start - carried;
        const auto window = std::span<const std::byte>(carry_).first(carried + take);
        const std::size_t stop = walk(window, carry_bit_, false, carried * 8);
        if (stop < carried * 8 || take == consumed.size()) {
            // The walk waits inside what was carried: the rest of the piece is carried on too.
            const auto rest = consumed.subspan(take);
            keep_tail(window, stop);
            if (!rest.empty() && phase_ != Phase::refused) {
                if (carry_len_ + rest.size() + join_len > carry_.size()) {
                    phase_ = Phase::refused;
                } else {
                    std::memcpy(carry_.data() + carry_len_, rest.data(), rest.size());
                    carry_len_ += rest.size();
                }
            }
            return phase_ != Phase::refused;
        }
        at = stop - carried * 8;
        carry_len_ = 0;
    }
    window_at_ = start;
    keep_tail(consumed, walk(consumed, at, false, SIZE_MAX));
    if (phase_ == Phase::coded && retained_.size() > retain_limit) follow_retained();
    return phase_ != Phase::refused;
}

std::optional<std::uint64_t> GzipBlockCheck::deflate_start() const { return deflate_at_; }


void GzipBlockCheck::follow_retained() {
    following_ = true;
    window_at_ = retained_at_;
    const std::span<const std::byte> window(retained_);
    const std::size_t stop = walk(window, static_cast<std::size_t>(data_at_ - retained_at_ * 8), false, SIZE_MAX);
    keep_tail(window, stop);
    retained_.clear();
}

// The end-of-block code is the block's last symbol, so its bits end where the block does.
bool GzipBlockCheck::ends_with_its_code(std::uint64_t end) const {
    if (end_len_ == 0 || end < data_at_ + end_len_) return false;
    const std::uint64_t code_at = end - end_len_;
    if (code_at / 8 < retained_at_) return false;
    const std::uint64_t byte = code_at / 8 - retained_at_;
    if (byte + (code_at % 8 + end_len_ + 7) / 8 > retained_.size()) return false;
    std::uint32_t bits = 0;
    for (std::uint64_t i = 0; i < 3 && byte + i < retained_.size(); ++i)
        bits |= std::uint32_t{std::to_integer<std::uint8_t>(retained_[static_cast<std::size_t>(byte + i)])} << (8 * i);
    return ((bits >> (code_at % 8)) & ((1u << end_len_) - 1)) == end_code_;
}

// Of the eight ends an inflater's whole byte leaves open, the one the end-of-block code fits alone.
std::optional<std::uint64_t> GzipBlockCheck::end_by_its_code(std::uint64_t end_byte) const {
    std::optional<std::uint64_t> found;
    int fits = 0;
    for (std::uint64_t d = 0; d < 8 && d <= end_byte * 8; ++d) {
        if (!ends_with_its_code(end_byte * 8 - d)) continue;
        ++fits;
        found = end_byte * 8 - d;
    }
    return fits == 1 ? found : std::nullopt;
}

void GzipBlockCheck::carry_from(std::uint64_t bit) {
    if (retained_.empty()) {
        // Found by the walk itself, which carried its bytes on from that bit.
        if (carry_at() * 8 + carry_bit_ != bit) phase_ = Phase::refused;
        return;
    }
    const std::uint64_t from = bit / 8;
    if (from < retained_at_ || from > retained_at_ + retained_.size()) {
        phase_ = Phase::refused;
        return;
    }
    const auto off = static_cast<std::size_t>(from - retained_at_);
    const std::size_t len = retained_.size() - off;
    if (len + join_len > carry_.size()) {
        phase_ = Phase::refused;
        return;
    }
    std::memcpy(carry_.data(), retained_.data() + off, len);
    carry_len_ = len;
    carry_bit_ = static_cast<std::size_t>(bit % 8);
    retained_.clear();
}

std::optional<std::uint64_t> GzipBlockCheck::block_end(std::uint64_t end_byte, unsigned bits_left) {
    if (follow_ != Follow::headers || end_byte > fed_ || bits_left > 64 || bits_left > end_byte * 8) {
        phase_ = Phase::refused;
        return std::nullopt;
    }
    // What waits for more bytes has them all now: the block ended within them.
    if ((phase_ == Phase::block_header || phase_ == Phase::stored || phase_ == Phase::coded) && carry_len_ > 0) {
        window_at_ = carry_at();
        const auto window = std::span<const std::byte>(carry_).first(carry_len_);
        keep_tail(window, walk(window, carry_bit_, true, SIZE_MAX));
    }
    std::optional<std::uint64_t> end;
    const std::uint64_t said = end_byte * 8 - bits_left;
    if (phase_ == Phase::coded && !following_) {
        if (bits_left > 0) {
            if (ends_with_its_code(said)) end = said;
        } else {
            end = end_by_its_code(end_byte);
        }
        if (!end) {
            // In doubt: the block's symbols are followed over its bytes, to its end.
            following_ = true;
            window_at_ = retained_at_;
            (void)walk(retained_, static_cast<std::size_t>(data_at_ - retained_at_ * 8), true, SIZE_MAX);
        }
    }
    if (phase_ == Phase::block_end && !end) end = end_at_;
    following_ = false;
    const bool fits = end && (bits_left > 0 ? *end == said : *end <= end_byte * 8 && *end + 8 > end_byte * 8);
    if (!fits) {
        phase_ = Phase::refused;
        return std::nullopt;
    }
    carry_from(*end);
    if (phase_ == Phase::refused) return std::nullopt;
    phase_ = final_block_ ? Phase::done : Phase::block_header;
    return end;
}

bool GzipBlockCheck::finish() {
    if (phase_ == Phase::done) return true;
    if (phase_ < Phase::block_header || phase_ == Phase::refused) return false;
    window_at_ = carry_at();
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
                    end_at_ = window_at_ * 8 + at;
                    if (follow_ == Follow::headers) {
                        phase_ = Phase::block_end;
                        break;
                    }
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
            end_code_ = 0;  // seven zero bits
            end_len_ = 7;
            break;
        case 2: w = dynamic_header(window, at, last); break;
        default: phase_ = Phase::refused; break;
    }
    if (at > window.size() * 8) phase_ = Phase::refused;
    data_at_ = window_at_ * 8 + at;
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
    // Following headers, the block's symbols are isa-l's to decode: its tables are filled only
    // where the walk must follow them after all.
    const std::span<const std::uint8_t> litlen_lens = std::span<const std::uint8_t>(lens).first(nlen);
    const std::span<const std::uint8_t> dist_lens = std::span<const std::uint8_t>(lens).subspan(nlen, ndist);
    if (!zlib_takes(litlen_.count, litlen_lens, CodeKind::litlen) || !zlib_takes(dist_.count, dist_lens, CodeKind::dist))
        return refuse();
    if (follow_ == Follow::headers) {
        lens_ = lens;
        litlen_len_ = nlen;
        dist_len_ = ndist;
        tables_filled_ = false;
    } else {
        fill_tables(litlen_, litlen_lens, CodeKind::litlen);
        fill_tables(dist_, dist_lens, CodeKind::dist);
        tables_filled_ = true;
    }
    fixed_code_ = false;
    phase_ = Phase::coded;
    // The end-of-block code, canonical: the first code of its length, then one per symbol before it.
    end_len_ = lens[end_of_block];
    unsigned first = 0;
    for (unsigned len = 1; len < end_len_; ++len) first = (first + litlen_.count[len]) << 1;
    unsigned code = first;
    for (std::size_t sym = 0; sym < end_of_block; ++sym) code += lens[sym] == end_len_ ? 1u : 0u;
    end_code_ = 0;
    for (unsigned i = 0; i < end_len_; ++i) end_code_ |= static_cast<std::uint16_t>(((code >> i) & 1) << (end_len_ - 1 - i));
    return Walk::more;
}

// Following headers, a coded block's bytes are only kept: the inflater will say where it ended.
GzipBlockCheck::Walk GzipBlockCheck::skip_symbols(std::span<const std::byte> window, std::size_t& at) {
    const std::size_t from = std::min(at / 8, window.size());
    if (retained_.empty()) {
        retained_at_ = window_at_ + from;
    } else if (retained_at_ + retained_.size() != window_at_ + from) {
        phase_ = Phase::refused;
        return Walk::stop;
    }
    retained_.insert(retained_.end(), window.begin() + static_cast<std::ptrdiff_t>(from), window.end());
    at = window.size() * 8;
    return Walk::stop;
}

void GzipBlockCheck::fill_held_tables() {
    const std::span<const std::uint8_t> lens(lens_);
    fill_tables(litlen_, lens.first(litlen_len_), CodeKind::litlen);
    fill_tables(dist_, lens.subspan(litlen_len_, dist_len_), CodeKind::dist);
    tables_filled_ = true;
}

GzipBlockCheck::Walk GzipBlockCheck::symbols(std::span<const std::byte> window, std::size_t& at, bool last) {
    if (follow_ == Follow::headers && !following_) return skip_symbols(window, at);
    if (!fixed_code_ && !tables_filled_) fill_held_tables();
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
        end_at_ = window_at_ * 8 + pos;
        if (follow_ == Follow::headers) {
            phase_ = Phase::block_end;
            return Walk::stop;
        }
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
        buf >>= pos % 8;  // at least 48 bits are left, more than a look-up takes
        left -= static_cast<unsigned>(pos % 8);
        while ((pos = next * 8 - left) < sure_end) {
            // The literal/length is looked up in the bits already held (at least the table's
            // bits), so that the top-up's load is not waited for; the distance is looked up
            // whether or not the symbol is a length, and its bits counted only for one: the
            // loop's one branch is the rare way out.
            const std::uint16_t step = litlen.steps[buf & ((1u << litlen_bits) - 1)];
            top_up();
            const std::uint8_t dstep = dist.steps[(buf >> (step & step_bits_mask)) & ((1u << dist_bits) - 1)];
            const auto taken = static_cast<std::uint8_t>(dstep & (step >> 8));
            if (((step | taken) & step_exit) != 0) [[unlikely]] {
                const Symbol symbol = next_symbol(litlen, dist, buf);
                if (symbol.kind == SymbolKind::invalid) return refuse();
                buf >>= symbol.bits;
                left -= symbol.bits;
                if (symbol.kind == SymbolKind::end_of_block) {
                    pos = next * 8 - left;
                    return block_ends();
                }
                if ((pos = next * 8 - left) >= sure_end) break;
                top_up();
                continue;
            }
            const unsigned bits = (step & 0xffu) + taken;
            buf >>= bits;
            left -= bits;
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
