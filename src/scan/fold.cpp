/*
 * Converts text between UTF-8 and code points and folds its case, so that patterns and names can
 * be compared one code point at a time.
 */
#include "scan/fold.h"

#include "text/case.h"
#include "text/utf8.h"

#include <algorithm>

namespace kestrix::scan {

std::u32string to_scalars(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto d = text::decode_one(utf8);
        out.push_back(d.scalar);
        // The loop ends only because each pass drops at least one byte.
        utf8.remove_prefix(d.len);
    }
    return out;
}

std::string to_utf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (const char32_t c : scalars) text::append_utf8(out, c);
    return out;
}

std::u32string lower_scalars(std::string_view utf8) {
    // Nearly every file name is ASCII; ICU is only worth its cost for the rest.
    if (text::is_ascii(utf8)) {
        std::u32string out(utf8.size(), U'\0');
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            out[i] = static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return out;
    }
    // Lower-casing comes before decoding because the full mapping may change the number of code
    // points.
    return to_scalars(text::to_lower(utf8));
}

char32_t upper_scalar(char32_t c) {
    if (c < 0x80) return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
    const std::u32string upper = to_scalars(text::to_upper(to_utf8(std::u32string_view(&c, 1))));
    // A mapping to several code points is refused: "ß" becomes "SS", so "ß" itself is returned.
    return upper.size() == 1 ? upper.front() : c;
}

}  // namespace kestrix::scan
