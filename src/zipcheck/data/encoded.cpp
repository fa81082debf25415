#include "zipcheck/data/encoded.h"

#include "zipcheck/data/byte_text.h"
#include "zipcheck/data/encoded_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix::zipcheck {

namespace {

struct BeginLine {
    std::string_view name;
    std::string_view prefix;
    std::size_t shortest;  // prefix, three mode digits, a space and at least one name byte
};

// A uuencode begin line is tried first: "begin-base64 " does not start with "begin ".
constexpr BeginLine uuencode_begin{.name = "uuencode", .prefix = "begin ", .shortest = 11};
constexpr BeginLine base64_begin{.name = "base64", .prefix = "begin-base64 ", .shortest = 18};

constexpr std::size_t longest_uuencode_count = 45;

bool is_octal_digit(std::byte b) { return b >= std::byte{'0'} && b <= std::byte{'7'}; }

bool is_base64_char(std::byte b) {
    const auto c = std::to_integer<unsigned char>(b);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

bool is_uuencode_char(std::byte b) { return b >= std::byte{0x20} && b <= std::byte{0x60}; }

std::optional<BeginLine> begin_line_kind(std::span<const std::byte> line) {
    const BeginLine* kind = nullptr;
    if (line.size() >= uuencode_begin.shortest && starts_with(line, uuencode_begin.prefix))
        kind = &uuencode_begin;
    else if (line.size() >= base64_begin.shortest && starts_with(line, base64_begin.prefix))
        kind = &base64_begin;
    if (kind == nullptr) return std::nullopt;
    const auto mode = line.subspan(kind->prefix.size(), 3);
    if (!std::all_of(mode.begin(), mode.end(), is_octal_digit)) return std::nullopt;
    if (line[kind->prefix.size() + 3] != std::byte{' '}) return std::nullopt;
    return *kind;
}

bool passes_base64_test(std::span<const std::byte> bytes, std::size_t start, const TextLine& data) {
    const auto line = bytes.subspan(start, data.len);
    if (!std::all_of(line.begin(), line.end(), is_base64_char)) return false;
    return data.next < bytes.size() && is_base64_char(bytes[data.next]);
}

bool passes_uuencode_test(std::span<const std::byte> bytes, std::size_t start, const TextLine& data) {
    const auto line = bytes.subspan(start, data.len);
    if (line.empty() || !is_uuencode_char(line[0])) return false;
    const std::size_t count = (std::to_integer<std::size_t>(line[0]) - 0x20) % 64;
    if (count > longest_uuencode_count || line.size() - 1 < count) return false;
    const auto encoded = line.subspan(1, count);
    if (!std::all_of(encoded.begin(), encoded.end(), is_uuencode_char)) return false;

    // Some encoders end a data line with one padding or checksum character after the encoded bytes.
    std::size_t p = count + 1;
    if (line.size() == count + 2 && line[count + 1] >= std::byte{0x20} && line[count + 1] <= std::byte{0x7a})
        p = count + 2;

    if (data.next >= bytes.size()) return false;
    const std::size_t terminator_len = data.next - start - data.len;
    const std::size_t probe = start + p + terminator_len;
    return probe < bytes.size() && is_uuencode_char(bytes[probe]);
}

// Where the first byte at or after `from` lies that is not printable, or the end. The lines read
// one by one (those that may open a block, and the data line after one) can run long, minified
// text holding all of itself on one, so whole vectors or words are tested at once.
std::size_t skip_printable(std::span<const std::byte> bytes, std::size_t from) {
    const std::byte* const data = bytes.data();
    std::size_t i = from;
#if defined(__SSE2__)
    // Printable bytes plus one are the only signed bytes not below 0x21 (as in encoded_scan.cpp).
    const __m128i one = _mm_set1_epi8(1);
    const __m128i lowest = _mm_set1_epi8(0x21);
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(v, one), lowest)));
        if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops));
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t top_bits = ones << 7;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        // Subtracting 0x20 from every byte borrows into the top bit of a byte below it; adding
        // 0x7f - 0x7e carries one above 0x7e into it (bytes from 0x80 have it already). Either
        // may also mark a neighbour of such a byte, never a word without one.
        const std::uint64_t below = (word - ones * 0x20) & ~word & top_bits;
        const std::uint64_t above = ((word + ones * (0x7f - 0x7e)) | word) & top_bits;
        if ((below | above) != 0) break;
    }
    while (i < bytes.size() && is_printable(bytes[i])) ++i;
    return i;
}

}  // namespace

std::optional<TextLine> next_text_line(std::span<const std::byte> bytes, std::size_t start) {
    for (std::size_t i = skip_printable(bytes, start); i < bytes.size(); ++i) {
        const std::byte b = bytes[i];
        if (is_printable(b)) continue;
        if (b == std::byte{'\n'}) return TextLine{.len = i - start, .next = i + 1};
        if (b == std::byte{'\r'}) {
            const bool crlf = i + 1 < bytes.size() && bytes[i + 1] == std::byte{'\n'};
            return TextLine{.len = i - start, .next = i + (crlf ? 2 : 1)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string_view> find_encoded_payload(std::span<const std::byte> bytes) {
    // Only lines that start below the limit are looked at; the last of them may run past it. The
    // lines between are skipped unseen: cutting text into lines one by one costs a mispredicted
    // branch at every line's end, and hardly any line of a project file starts with 'b'.
    const std::size_t searched_end = std::min(bytes.size(), begin_line_search_len);
    std::size_t start = 0;
    for (;;) {
        start = next_begin_candidate(bytes, start, searched_end);
        if (start == searched_end) return std::nullopt;
        // At a byte that is no text this is none as well.
        const auto line = next_text_line(bytes, start);
        if (!line) return std::nullopt;
        if (const auto kind = begin_line_kind(bytes.subspan(start, line->len))) {
            const auto data = next_text_line(bytes, line->next);
            if (!data) return std::nullopt;
            const bool found = kind->name == base64_begin.name ? passes_base64_test(bytes, line->next, *data)
                                                                : passes_uuencode_test(bytes, line->next, *data);
            return found ? std::optional(kind->name) : std::nullopt;
        }
        start = line->next;
    }
}

}  // namespace kestrix::zipcheck
