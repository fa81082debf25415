#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrix::zipcheck {

/// A canonical Huffman code as a lookup on its first `TableBits` bits, with the symbols sorted by
/// length for the codes that are longer (rare in real streams). `steps` says, for a literal/length
/// or distance code, how far each entry moves the walk, so that a symbol is stepped over without
/// a branch on what it is.
template <unsigned TableBits, std::size_t Symbols>
struct BlockCode {
    std::array<std::uint16_t, 1u << TableBits> entries;  // symbol << 6 | length; length 0: not in the table
    std::array<std::uint16_t, 1u << TableBits> steps;    // bits with the extra bits, and the flags
    std::array<std::uint16_t, 16> count;
    std::array<std::uint16_t, Symbols> sorted;
};

/// Follows one gzip member's deflate blocks over the bytes a fast inflater has consumed, piece by
/// piece, and says whether zlib would take every block's header. isa-l takes Huffman codes that
/// leave part of the code space unused, which zlib refuses ("invalid literal/lengths set"): a
/// stream that never uses the unused part then decodes in isa-l where zlib calls it damaged.
/// Where a block starts is known only once the one before it has been decoded. Following
/// `symbols`, every symbol is followed, without writing the output; following `headers`, the
/// inflater is run one block at a time and says where each block ended (`block_end`), and only a
/// block whose end its last bytes leave in doubt is followed symbol by symbol. Everything else
/// isa-l checks as zlib does.
class GzipBlockCheck {
public:
    enum class Follow { symbols, headers };

    explicit GzipBlockCheck(Follow follow = Follow::symbols) : follow_(follow) {}

    // The codes' table bits: a code longer than them, looked up bit by bit, is then rare.
    static constexpr unsigned litlen_bits = 10;
    static constexpr unsigned dist_bits = 9;

    /// The next bytes the inflater consumed; false from the first header zlib refuses on.
    [[nodiscard]] bool feed(std::span<const std::byte> consumed);
    /// Once the inflater has finished the member: whether the final block was followed to its end.
    [[nodiscard]] bool finish();

    /// Following headers: the inflater ended the current block with its input at byte `end_byte`
    /// of the member and `bits_left` bits of it unread. With none left, the inflater may have
    /// handed back the whole bytes it held and dropped the rest of the last one: the block then
    /// ended in the byte before `end_byte` or right there. Gives the bit the next block (or the
    /// trailer) starts at; none where zlib would refuse the block or the inflater's end does not
    /// fit it. Every byte up to `end_byte` must have been fed.
    [[nodiscard]] std::optional<std::uint64_t> block_end(std::uint64_t end_byte, unsigned bits_left);
    /// Where the last block followed to its end ended, in bits from the member's start.
    [[nodiscard]] std::uint64_t last_end() const { return end_at_; }
    /// Whether the block last ended was the final one.
    [[nodiscard]] bool member_done() const { return phase_ == Phase::done; }
    /// Following headers, just after a block's end: every symbol is followed from here on.
    void follow_symbols() { follow_ = Follow::symbols; }
    /// Where the first block starts, once the gzip header has been fed.
    [[nodiscard]] std::optional<std::uint64_t> deflate_start() const;

private:
    enum class Phase {
        gzip_fixed,    // the ten bytes every gzip header has
        gzip_extra_len,
        gzip_extra,
        gzip_name,
        gzip_comment,
        gzip_header_crc,
        block_header,
        coded,
        stored,
        block_end,  // following headers: the block's end was found, the inflater's is awaited
        done,       // past the final block: what follows is the trailer
        refused,  // zlib refuses the stream
    };
    enum class Walk { more, stop };

    std::size_t gzip_header(std::span<const std::byte> in);
    // Walks `window` from bit `at` and returns the bit it stopped at: where the window holds too
    // little for the next item, or at the first item that would begin at `until` or later. With
    // `last`, no byte follows the window.
    std::size_t walk(std::span<const std::byte> window, std::size_t at, bool last, std::size_t until);
    Walk block_header(std::span<const std::byte> window, std::size_t& at, bool last);
    Walk dynamic_header(std::span<const std::byte> window, std::size_t& at, bool last);
    Walk symbols(std::span<const std::byte> window, std::size_t& at, bool last);
    void fill_held_tables();
    void keep_tail(std::span<const std::byte> window, std::size_t at);
    Walk skip_symbols(std::span<const std::byte> window, std::size_t& at);
    void follow_retained();
    [[nodiscard]] bool ends_with_its_code(std::uint64_t end) const;
    [[nodiscard]] std::optional<std::uint64_t> end_by_its_code(std::uint64_t end_byte) const;
    void carry_from(std::uint64_t bit);
    [[nodiscard]] std::uint64_t carry_at() const { return fed_ - carry_len_; }

    Phase phase_ = Phase::gzip_fixed;
    std::uint8_t flags_ = 0;
    std::size_t field_left_ = 10;  // bytes of the current fixed-length field
    std::uint32_t stored_left_ = 0;
    bool final_block_ = false;
    bool fixed_code_ = false;
    // What the last piece left that no whole item fitted in, and the bit it starts at.
    std::array<std::byte, 4096> carry_{};
    std::size_t carry_len_ = 0;
    std::size_t carry_bit_ = 0;
    BlockCode<litlen_bits, 288> litlen_{};
    BlockCode<dist_bits, 32> dist_{};
    // Following headers, the current block's code lengths, its tables filled only when its
    // symbols are followed.
    std::array<std::uint8_t, 316> lens_{};
    std::size_t litlen_len_ = 0;
    std::size_t dist_len_ = 0;
    bool tables_filled_ = false;

    Follow follow_;
    std::uint64_t fed_ = 0;        // bytes of the member fed so far
    std::uint64_t window_at_ = 0;  // the member's byte the window being walked starts at
    std::optional<std::uint64_t> deflate_at_;
    std::uint64_t data_at_ = 0;  // the bit the current block's data starts at
    std::uint64_t end_at_ = 0;   // the bit the last block found to end ends at
    // The current block's end-of-block code, first bit lowest, and its length.
    std::uint16_t end_code_ = 0;
    unsigned end_len_ = 0;
    // Following headers, a coded block's bytes from the one its data starts in, so that a block
    // whose end is in doubt can still be followed; past `retain_limit` it is followed as it comes.
    std::vector<std::byte> retained_;
    std::uint64_t retained_at_ = 0;
    bool following_ = false;
};

}  // namespace kestrix::zipcheck
