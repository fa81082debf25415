#include "zipcheck/archive/name_keys.h"

#include "text/case.h"
#include "zipcheck/structure/names.h"

#include <algorithm>
#include <iterator>

namespace kestrix::zipcheck {

NameKeys::NameKeys(std::size_t expected) : use_hash_(expected > flat_limit) {
    if (use_hash_)
        hashed_.reserve(expected);
    else
        flat_.reserve(expected);
}

namespace {

bool is_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr char key_char(char c) {
    if (c == '\\') return '/';
    return text::ascii_lower(c);
}

// Two ASCII names are compared character by character; beyond ASCII, full lower-casing may make
// a name equal to an ASCII one (the Kelvin sign to k), so both keys are built.
bool same_key(std::string_view a, bool a_ascii, std::string_view b, bool b_ascii) {
    if (a_ascii && b_ascii)
        return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return key_char(x) == key_char(y); });
    return name_key(a) == name_key(b);
}

// FNV-1a over the key characters; equal keys give equal digests.
std::uint64_t key_digest(std::string_view ascii_name) {
    std::uint64_t h = 14'695'981'039'346'656'037ull;
    for (const char c : ascii_name) h = (h ^ static_cast<unsigned char>(key_char(c))) * 1'099'511'628'211ull;
    return h;
}

}  // namespace

bool NameKeys::insert(std::string_view name) {
    if (!use_hash_ && flat_.size() == flat_limit) {
        hashed_.reserve(2 * flat_limit);
        for (const FlatName& seen : flat_) hashed_.insert(name_key(seen.name));
        flat_ = {};
        use_hash_ = true;
    }
    if (use_hash_) return hashed_.insert(name_key(name)).second;
    const bool ascii = is_ascii(name);
    const std::uint64_t digest = ascii ? key_digest(name) : 0;
    if (std::ranges::any_of(flat_, [&](const FlatName& seen) {
            if (ascii && seen.ascii && seen.digest != digest) return false;
            return same_key(seen.name, seen.ascii, name, ascii);
        }))
        return false;
    flat_.push_back(FlatName{name, ascii, digest});
    return true;
}

std::string name_key(std::string_view name) {
    if (!is_ascii(name)) return lower_name(with_forward_slashes(name));
    std::string key(name);
    std::ranges::transform(key, key.begin(), key_char);
    return key;
}

}  // namespace kestrix::zipcheck
