#include "scan/natural_order.h"

#include "scan/fold.h"
#include "text/case.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>

namespace kestrix::scan {

namespace {

constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A digit run becomes this byte, its length without leading zeros (four bytes, most significant
// first) and those digits. Every other character stays as its UTF-8 bytes, whose order is the
// order of code points; and since "0" sits between the characters below "0" and those above
// "9", a run compares with a character just as its first digit would.
constexpr char run_marker = '0';

void append_run(std::string& out, std::u32string_view digits) {
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == '0') ++first;
    const auto len = static_cast<std::uint32_t>(digits.size() - first);
    out.push_back(run_marker);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((len >> shift) & 0xFF));
    for (std::size_t i = first; i < digits.size(); ++i) out.push_back(static_cast<char>(digits[i]));
}

// Lower-cases and splits a text that is not ASCII, as its code points.
void append_scalars_key(std::string& out, std::u32string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (is_digit(s[i])) {
            std::size_t end = i;
            while (end < s.size() && is_digit(s[end])) ++end;
            append_run(out, s.substr(i, end - i));
            i = end;
        } else {
            text::append_utf8(out, s[i]);
            ++i;
        }
    }
}

// The same key for an ASCII text, written straight into the buffer: this runs for every item of
// every list, and nearly every name is ASCII.
void append_ascii_key(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    // Only a digit run grows, by its marker and length, and every other character may be one.
    const std::size_t most = s.size() + 5 * ((s.size() + 1) / 2);
    // Plain pointers: writes through a char pointer could alias the view, which would make the
    // compiler read its size afresh at every character.
    const char* in = s.data();
    const char* const in_end = in + s.size();
    out.resize_and_overwrite(start + most, [=](char* buf, std::size_t) mutable {
        char* o = buf + start;
        while (in != in_end) {
            const char c = *in;
            if (c < '0' || c > '9') {
                *o++ = text::ascii_lower(c);
                ++in;
                continue;
            }
            const char* run_end = in;
            while (run_end != in_end && *run_end >= '0' && *run_end <= '9') ++run_end;
            while (in != run_end && *in == '0') ++in;
            const auto len = static_cast<std::uint32_t>(run_end - in);
            *o++ = run_marker;
            for (int shift = 24; shift >= 0; shift -= 8) *o++ = static_cast<char>((len >> shift) & 0xFF);
            o = std::copy(in, run_end, o);
            in = run_end;
        }
        return static_cast<std::size_t>(o - buf);
    });
}

}  // namespace

void append_natural_key(std::string& out, std::string_view text) {
    if (text::is_ascii(text)) {
        append_ascii_key(out, text);
        return;
    }
    append_scalars_key(out, lower_scalars(text));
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
