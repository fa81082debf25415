/*
 * Reads and writes UTF-8 one code point at a time. `decode_one` alone decides what is valid and
 * how many bytes a bad sequence takes; the loops that validate, repair and count step by its
 * length, which is at least 1, so they agree on the boundaries and end on any input.
 */
#include "text/utf8.h"

#include <cstring>

namespace kestrix::text {

namespace {

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool is_ascii(std::string_view bytes) {
    // Eight bytes at a time: every entry name of every archive is asked this, often more than once.
    constexpr std::uint64_t high_bits = 0x8080'8080'8080'8080ull;
    // The copy allows any alignment, and byte order does not matter because the mask is the same
    // in each byte.
    const auto high_in_word_at = [&](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        return (word & high_bits) != 0;
    };
    // Below eight bytes, the `size() - 8` further down would wrap around.
    if (bytes.size() < 8) {
        for (const char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    // Stops short of the last word: 13 bytes are read at 0 and then at 5, 16 bytes at 0 and then
    // at 8.
    for (std::size_t at = 0; at + 8 < bytes.size(); at += 8)
        if (high_in_word_at(at)) return false;
    // The last word may overlap the one before it, so that no byte is left over.
    return !high_in_word_at(bytes.size() - 8);
}

// `bytes` must not be empty. For a bad sequence, `len` covers the bytes that fitted before the one
// that broke it, and that one is decoded afresh: E2 82 41 gives one U+FFFD of length 2, then 'A'.
Decoded decode_one(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t need;
    char32_t scalar;
    // The allowed range of the second byte excludes overlong forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        scalar = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        scalar = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes without a lead, C0 and C1 (which could only start overlong forms) and
        // F5 upwards.
        return {replacement_char, 1, false};
    }

    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= bytes.size()) return {replacement_char, i, false};
        const unsigned char b = at(i);
        if (i == 1 ? (b < lo || b > hi) : !is_continuation(b)) return {replacement_char, i, false};
        // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        scalar = (scalar << 6) | (b & 0x3F);
    }
    return {scalar, i, true};
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto d = decode_one(bytes);
        if (!d.valid) return false;
        bytes.remove_prefix(d.len);
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    // A first guess only: one bad byte grows to the three of U+FFFD.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto d = decode_one(bytes);
        if (d.valid)
            out.append(bytes.substr(0, d.len));
        else
            append_utf8(out, replacement_char);
        bytes.remove_prefix(d.len);
    }
    return out;
}

// A bad sequence counts as one, so the result is also the count for what `decode_lossy` returns.
std::size_t count_scalars(std::string_view utf8) {
    std::size_t n = 0;
    while (!utf8.empty()) {
        utf8.remove_prefix(decode_one(utf8).len);
        ++n;
    }
    return n;
}

// The range of `c` is not checked: it must be at most 0x10FFFF, and a surrogate would be written
// as three bytes like its neighbours.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace kestrix::text
