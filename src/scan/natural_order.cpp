#include "scan/natural_order.h"

#include "scan/fold.h"
#include "text/utf8.h"

namespace kestrix::scan {

namespace {

constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A digit run becomes this byte, its length without leading zeros (four bytes, most significant
// first) and those digits. Every other character stays as its UTF-8 bytes, whose order is the
// order of code points; and since "0" sits between the characters below "0" and those above
// "9", a run compares with a character just as its first digit would.
constexpr char run_marker = '0';

template <typename Digits>
void append_run(std::string& out, Digits digits) {
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == '0') ++first;
    const auto len = static_cast<std::uint32_t>(digits.size() - first);
    out.push_back(run_marker);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((len >> shift) & 0xFF));
    for (std::size_t i = first; i < digits.size(); ++i) out.push_back(static_cast<char>(digits[i]));
}

bool is_ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The same key without decoding, for the common case of a plain ASCII text.
NaturalKey ascii_key(std::string_view text) {
    NaturalKey key{.sortable = {}, .text = text};
    key.sortable.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (is_digit(static_cast<char32_t>(c))) {
            std::size_t end = i;
            while (end < text.size() && is_digit(static_cast<char32_t>(text[end]))) ++end;
            append_run(key.sortable, text.substr(i, end - i));
            i = end;
        } else {
            key.sortable.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            ++i;
        }
    }
    return key;
}

}  // namespace

NaturalKey natural_key(std::string_view text) {
    if (is_ascii(text)) return ascii_key(text);
    const std::u32string lowered = lower_scalars(text);
    const std::u32string_view s = lowered;
    NaturalKey key{.sortable = {}, .text = text};
    key.sortable.reserve(lowered.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        if (is_digit(s[i])) {
            std::size_t end = i;
            while (end < s.size() && is_digit(s[end])) ++end;
            append_run(key.sortable, s.substr(i, end - i));
            i = end;
        } else {
            text::append_utf8(key.sortable, s[i]);
            ++i;
        }
    }
    return key;
}

std::strong_ordering natural_cmp(const NaturalKey& a, const NaturalKey& b) {
    // char_traits<char> compares as unsigned bytes, which for UTF-8 is code point order.
    if (const int c = a.sortable.compare(b.sortable); c != 0) return c <=> 0;
    return a.text.compare(b.text) <=> 0;
}

std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
    return natural_cmp(natural_key(a), natural_key(b));
}

}  // namespace kestrix::scan
