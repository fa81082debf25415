#include "scan/natural_order.h"

#include "scan/fold.h"

namespace kestrix::scan {

namespace {

constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::size_t run_end(std::u32string_view s, std::size_t from) {
    while (from < s.size() && is_digit(s[from])) ++from;
    return from;
}

std::size_t skip_zeros(std::u32string_view s, std::size_t from, std::size_t end) {
    while (from < end && s[from] == U'0') ++from;
    return from;
}

// Two digit runs by value, of any length: without leading zeros, the longer is larger,
// and runs of one length compare digit by digit.
std::strong_ordering compare_runs(std::u32string_view a, std::u32string_view b) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

}  // namespace

NaturalKey natural_key(std::string_view text) { return {.lowered = lower_scalars(text), .text = text}; }

std::strong_ordering natural_cmp(const NaturalKey& ka, const NaturalKey& kb) {
    const std::u32string_view a = ka.lowered;
    const std::u32string_view b = kb.lowered;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const std::size_t end_a = run_end(a, i);
            const std::size_t end_b = run_end(b, j);
            const std::size_t from_a = skip_zeros(a, i, end_a);
            const std::size_t from_b = skip_zeros(b, j, end_b);
            const auto order = compare_runs(a.substr(from_a, end_a - from_a), b.substr(from_b, end_b - from_b));
            if (order != 0) return order;
            i = end_a;
            j = end_b;
        } else if (a[i] != b[j]) {
            return a[i] <=> b[j];
        } else {
            ++i;
            ++j;
        }
    }
    if (i < a.size() || j < b.size()) return (a.size() - i) <=> (b.size() - j);
    // char_traits<char> compares as unsigned bytes, which for UTF-8 is code point order.
    return ka.text.compare(kb.text) <=> 0;
}

std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
    return natural_cmp(natural_key(a), natural_key(b));
}

}  // namespace kestrix::scan
