/*
 * Turns the raw name bytes of a ZIP entry into text and brings that text to one comparable form.
 * The UTF-8 flag picks the decoding, then normalizing cuts and rewrites the result. The predicates
 * answer the same questions without building a string, so they must agree with the functions that
 * do.
 */
#include "zipcheck/structure/names.h"

#include "text/case.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "zipcheck/structure/extra_fields.h"
#include "zipcheck/structure/records.h"

#include <algorithm>

namespace kestrix::zipcheck {

std::optional<std::string> decode_entry_name(std::span<const std::byte> raw, std::uint16_t flags,
                                             NameDecoding decoding) {
    const std::string_view bytes = as_chars(raw);
    if ((flags & flag_utf8_name) == 0) return text::decode_cp437(bytes);
    if (decoding == NameDecoding::lenient) return text::decode_lossy(bytes);
    if (!text::is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

// Byte 0x82 without the flag fails here, since CP437 makes it é, two bytes in UTF-8.
bool reads_as_stored(std::span<const std::byte> raw, std::uint16_t flags) {
    const std::string_view bytes = as_chars(raw);
    return text::is_ascii(bytes) || ((flags & flag_utf8_name) != 0 && text::is_valid_utf8(bytes));
}

// Must test for exactly what normalize_entry_name changes, because the central directory keeps the
// unnormalized view when this is true.
bool normalizes_to_itself(std::string_view name) {
    return std::ranges::none_of(name, [](char c) { return c == '\0' || c == '\\'; });
}

bool decodes_to(std::span<const std::byte> raw, std::uint16_t flags, NameDecoding decoding, std::string_view name) {
    const std::string_view bytes = as_chars(raw);
    if (reads_as_stored(raw, flags)) return bytes == name;
    if ((flags & flag_utf8_name) == 0) return text::cp437_decodes_to(bytes, name);
    if (decoding == NameDecoding::strict) return false;  // invalid UTF-8 decodes to nothing
    // Only flagged, invalid UTF-8 under lenient decoding gets here and costs an allocation.
    const auto decoded = decode_entry_name(raw, flags, decoding);
    return decoded && *decoded == name;
}

std::string with_forward_slashes(std::string_view name) {
    std::string out(name);
    std::ranges::replace(out, '\\', '/');
    return out;
}

std::string lower_name(std::string_view name) {
    return text::is_ascii(name) ? text::ascii_lower(name) : text::to_lower(name);
}

// Without a NUL, find gives npos and substr keeps the whole name; "a\b", NUL, "c" becomes "a/b".
std::string normalize_entry_name(std::string_view name) {
    return with_forward_slashes(name.substr(0, name.find('\0')));
}

std::optional<std::string> find_unicode_path(std::span<const std::byte> extra) {
    // A cut block still names the path as far as it goes: readers that trust the field use that much.
    ExtraFields fields(extra);
    // The first block of five bytes or more wins; exactly five give an empty path, not nullopt.
    while (const auto field = fields.next()) {
        // Version (1 byte) and CRC (4 bytes) come before the path.
        if (field->id == extra_unicode_path && field->data.size() > 4)
            return text::decode_lossy(as_chars(field->data.subspan(5)));
    }
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
