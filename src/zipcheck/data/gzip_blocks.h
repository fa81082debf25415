#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrix::zipcheck {

/// A canonical Huffman code as a lookup on its first `TableBits` bits, with the symbols sorted by
/// length for the codes that are longer (rare in real streams).
template <unsigned TableBits, std::size_t Symbols>
struct BlockCode {
    std::array<std::uint16_t, 1u << TableBits> entries;  // symbol << 6 | length; length 0: not in the table
    std::array<std::uint16_t, 16> count;
    std::array<std::uint16_t, Symbols> sorted;
};

/// Follows one gzip member's deflate blocks over the bytes a fast inflater has consumed, piece by
/// piece, and says whether zlib would take every block's header. isa-l takes Huffman codes that
/// leave part of the code space unused, which zlib refuses ("invalid literal/lengths set"): a
/// stream that never uses the unused part then decodes in isa-l where zlib calls it damaged.
/// Where a block starts is known only once the one before it has been decoded, so every symbol is
/// followed, without writing the output; everything else isa-l checks as zlib does.
class GzipBlockCheck {
public:
    // The codes' table bits: a code longer than them, looked up bit by bit, is then rare.
    static constexpr unsigned litlen_bits = 10;
    static constexpr unsigned dist_bits = 9;

    /// The next bytes the inflater consumed; false from the first header zlib refuses on.
    [[nodiscard]] bool feed(std::span<const std::byte> consumed);
    /// Once the inflater has finished the member: whether the final block was followed to its end.
    [[nodiscard]] bool finish();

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
        done,     // past the final block: what follows is the trailer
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
    void keep_tail(std::span<const std::byte> window, std::size_t at);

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
};

}  // namespace kestrix::zipcheck
