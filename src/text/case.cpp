/*
 * Changes the case of UTF-8 text and compares names without regard to ASCII case. Full mapping
 * goes through UTF-16 and the platform unless the text is all ASCII; the ASCII functions work byte
 * by byte and leave bytes from 0x80 up as they are.
 */
#include "text/case.h"

#include "platform/case_mapping.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace kestrix::text {

namespace {

std::string map_case(std::string_view utf8, platform::CaseMapping mapping) {
    if (utf8.empty()) return {};
    // Most names are ASCII, where full case mapping is the plain letter shift: no round trip needed.
    if (is_ascii(utf8)) {
        std::string out(utf8);
        // The two cases differ only in bit 0x20: 'a' is 0x61 and 'A' is 0x41.
        const char from = mapping == platform::CaseMapping::upper ? 'a' : 'A';
        for (auto& c : out)
            if (c >= from && c <= from + 25) c = static_cast<char>(c ^ 0x20);
        return out;
    }
    return utf16_to_utf8(platform::map_case(utf8_to_utf16(utf8), mapping));
}

}  // namespace

std::string to_upper(std::string_view utf8) { return map_case(utf8, platform::CaseMapping::upper); }
std::string to_lower(std::string_view utf8) { return map_case(utf8, platform::CaseMapping::lower); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // ASCII lowering never changes a length, so unequal lengths cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace kestrix::text
