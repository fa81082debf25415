#include "scan/natural_order.h"

#include "scan/fold.h"
#include "text/utf8.h"

#include <cstdint>

namespace kestrix::scan {

namespace {

constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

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

// Lower-cases and splits one text: `Text` is the text itself when it is ASCII, its lower-cased
// code points otherwise.
template <typename Text, typename Emit>
void append_key(std::string& out, Text s, Emit emit) {
    for (std::size_t i = 0; i < s.size();) {
        if (is_digit(static_cast<char32_t>(s[i]))) {
            std::size_t end = i;
            while (end < s.size() && is_digit(static_cast<char32_t>(s[end]))) ++end;
            append_run(out, s.substr(i, end - i));
            i = end;
        } else {
            emit(out, s[i]);
            ++i;
        }
    }
}

}  // namespace

void append_natural_key(std::string& out, std::string_view text) {
    if (is_ascii(text)) {
        append_key(out, text, [](std::string& o, char c) {
            o.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        });
        return;
    }
    const std::u32string lowered = lower_scalars(text);
    append_key(out, std::u32string_view(lowered), [](std::string& o, char32_t c) { text::append_utf8(o, c); });
}

std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
    std::string key_a;
    std::string key_b;
    append_natural_key(key_a, a);
    append_natural_key(key_b, b);
    // char_traits<char> compares as unsigned bytes, which for UTF-8 is code point order.
    if (const int c = key_a.compare(key_b); c != 0) return c <=> 0;
    return a.compare(b) <=> 0;
}

}  // namespace kestrix::scan
