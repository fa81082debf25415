/*
 * Converts between UTF-8 and UTF-16 in two pairs of functions: one replaces whatever is not valid
 * Unicode, the other carries unpaired surrogates through as three bytes. Each loop takes one code
 * point off the front of its view and appends it to the output, until the view is empty.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace kestrix::text {

namespace {

constexpr bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t scalar) {
    if (scalar < 0x10000) {
        out.push_back(static_cast<char16_t>(scalar));
        return;
    }
    // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    scalar -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
}

// One code point from the front of UTF-16, with a lone surrogate given back as itself.
struct Unit {
    char32_t code_point;
    std::size_t len;
    bool lone_surrogate;
};

// `s` must not be empty. A high surrogate with no low one after it takes one unit only, so the
// unit that follows is read on its own.
Unit next_code_point(std::u16string_view s) {
    const char32_t first = s[0];
    if (is_high_surrogate(first) && s.size() > 1 && is_low_surrogate(s[1]))
        return {0x10000 + ((first - 0xD800) << 10) + (s[1] - 0xDC00), 2, false};
    return {first, 1, is_high_surrogate(first) || is_low_surrogate(first)};
}

// A surrogate in the three-byte form that strict UTF-8 forbids: ED A0..BF 80..BF.
bool starts_with_encoded_surrogate(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The size is tested first, so that no byte past the end is read.
    return s.size() >= 3 && at(0) == 0xED && at(1) >= 0xA0 && at(1) <= 0xBF && (at(2) & 0xC0) == 0x80;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no byte gives more than one unit, and four-byte sequences give two.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto d = decode_one(utf8);
        append_utf16(out, d.scalar);
        utf8.remove_prefix(d.len);
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    while (!utf16.empty()) {
        const auto u = next_code_point(utf16);
        append_utf8(out, u.lone_surrogate ? replacement_char : u.code_point);
        utf16.remove_prefix(u.len);
    }
    return out;
}

std::string bytes_from_wide(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    while (!wide.empty()) {
        const auto u = next_code_point(wide);
        if (u.lone_surrogate) {
            // 0xD800 becomes ED A0 80, the form `starts_with_encoded_surrogate` looks for.
            out.push_back(static_cast<char>(0xE0 | (u.code_point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u.code_point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u.code_point & 0x3F)));
        } else {
            append_utf8(out, u.code_point);
        }
        wide.remove_prefix(u.len);
    }
    return out;
}

std::u16string wide_from_bytes(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        // Tested before `decode_one`, which rejects this form and would turn ED A0 80 into three
        // U+FFFD.
        if (starts_with_encoded_surrogate(bytes)) {
            const auto at = [&](std::size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
            out.push_back(static_cast<char16_t>(((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F)));
            bytes.remove_prefix(3);
            continue;
        }
        const auto d = decode_one(bytes);
        append_utf16(out, d.scalar);
        bytes.remove_prefix(d.len);
    }
    return out;
}

}  // namespace kestrix::text
