#include "text/terminal_text.h"

#include "text/utf8.h"

#include <array>

namespace kestrix::text {

namespace {

// The short escapes a shell's $'...' and C both read; every other byte is three octal digits.
constexpr std::array<std::pair<char, char>, 7> named_escapes = {{
    {'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'},
}};

void append_escaped_byte(std::string& out, unsigned char byte) {
    out += '\\';
    for (const auto& [raw, letter] : named_escapes)
        if (static_cast<unsigned char>(raw) == byte) {
            out += letter;
            return;
        }
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

void append_escaped(std::string& out, std::string_view bytes) {
    for (const char b : bytes) append_escaped_byte(out, static_cast<unsigned char>(b));
}

// The length of the character at the front, and whether it must be escaped.
struct Piece {
    std::size_t len;
    bool hostile;
};

Piece front_piece(std::string_view bytes) {
    const Decoded d = decode_one(bytes);
    return {d.len, !d.valid || is_hostile_on_terminal(d.scalar)};
}

bool any_hostile(std::string_view bytes) {
    while (!bytes.empty()) {
        const Piece p = front_piece(bytes);
        if (p.hostile) return true;
        bytes.remove_prefix(p.len);
    }
    return false;
}

}  // namespace

bool reorders_text(char32_t c) {
    return (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x061C;
}

bool is_hostile_on_terminal(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || reorders_text(c);
}

std::string terminal_quoted(std::string_view bytes) {
    // A name with a quote of its own could read as the quoted form of another: it is quoted too.
    if (!any_hostile(bytes) && bytes.find('\'') == std::string_view::npos) return std::string(bytes);
    // Plain runs go in '...', hostile runs in $'...'; a quote inside a plain run closes it, is
    // escaped, and opens it again, as a shell reads it.
    std::string out;
    out.reserve(bytes.size() * 2 + 4);
    bool in_plain = false;
    bool in_escapes = false;
    while (!bytes.empty()) {
        const Piece p = front_piece(bytes);
        const std::string_view piece = bytes.substr(0, p.len);
        bytes.remove_prefix(p.len);
        if (p.hostile) {
            if (in_plain) out += '\'';
            if (!in_escapes) out += "$'";
            in_plain = false;
            in_escapes = true;
            append_escaped(out, piece);
            continue;
        }
        if (in_escapes) out += '\'';
        in_escapes = false;
        if (piece == "'") {
            if (in_plain) out += '\'';
            out += "\\'";
            in_plain = false;
            continue;
        }
        if (!in_plain) out += '\'';
        in_plain = true;
        out += piece;
    }
    if (in_plain || in_escapes) out += '\'';
    return out;
}

std::string terminal_escaped(std::string_view bytes) {
    if (!any_hostile(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    while (!bytes.empty()) {
        const Piece p = front_piece(bytes);
        const std::string_view piece = bytes.substr(0, p.len);
        bytes.remove_prefix(p.len);
        if (p.hostile)
            append_escaped(out, piece);
        else
            out += piece;
    }
    return out;
}

}  // namespace kestrix::text
