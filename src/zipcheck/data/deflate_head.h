#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrix::zipcheck {

/// The most bytes a head look asks for: enough to recognise a local-header signature.
inline constexpr std::size_t deflate_head_max = 4;

/// Where the head decoder stopped, each where zlib's inflate, given the same bytes and room for
/// the same number of output bytes, would stop too.
enum class HeadEnd {
    filled,       // the output is full, and zlib would wait for room before it reads on
    stream_end,   // the last block ended first
    damaged,      // zlib refuses the stream here
    input_short,  // the bytes ran out before anything was decided
};

[[nodiscard]] std::string_view describe(HeadEnd end);

struct DeflateHead {
    HeadEnd end = HeadEnd::input_short;
    std::array<std::byte, deflate_head_max> bytes{};
    std::size_t produced = 0;  // also what a damaged stream produced before its fault

    [[nodiscard]] std::span<const std::byte> out() const { return std::span(bytes).first(produced); }
};

/// Decodes up to `limit` (at most `deflate_head_max`) bytes of the raw deflate stream that `in`
/// begins, building no decoding tables: it reads each block's code lengths, checks them as zlib
/// does, and decodes only the symbols the output needs, plus the one symbol after them that
/// zlib decodes before it notices the output is full.
[[nodiscard]] DeflateHead decode_deflate_head(std::span<const std::byte> in, std::size_t limit);

}  // namespace kestrix::zipcheck
