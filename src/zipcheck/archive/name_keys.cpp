#include "zipcheck/archive/name_keys.h"

#include "text/case.h"
#include "text/utf8.h"
#include "zipcheck/structure/names.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace kestrix::zipcheck {

namespace {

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

// FNV-1a over the key's characters. An ASCII name is its own key once mapped by key_char, so
// its digest needs no key built; any other name's key is built, and gives the same digest as an
// ASCII name with that key.
std::uint64_t key_digest(std::string_view name, bool ascii) {
    std::uint64_t h = 14'695'981'039'346'656'037ull;
    auto add = [&h](std::string_view s) {
        for (const char c : s) h = (h ^ static_cast<unsigned char>(key_char(c))) * 1'099'511'628'211ull;
    };
    if (ascii)
        add(name);
    else
        add(name_key(name));
    return h;
}

constexpr std::size_t min_table_len = 2 * NameKeys::flat_limit;

}  // namespace

NameKeys::NameKeys(std::size_t expected) : use_table_(expected > flat_limit) {
    if (use_table_)
        table_.resize(std::bit_ceil(std::max(min_table_len, 2 * expected)));
    else
        flat_.reserve(expected);
}

bool NameKeys::in_table(const Name& n) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = n.digest & mask;; i = (i + 1) & mask) {
        const Name& slot = table_[i];
        if (slot.name.data() == nullptr) return false;
        if (slot.digest == n.digest && same_key(slot.name, slot.ascii, n.name, n.ascii)) return true;
    }
}

void NameKeys::place(const Name& n) {
    const std::size_t mask = table_.size() - 1;
    std::size_t i = n.digest & mask;
    while (table_[i].name.data() != nullptr) i = (i + 1) & mask;
    table_[i] = n;
    ++table_used_;
}

// Kept at most half full, so that a probe ends soon at an empty slot.
void NameKeys::grow_table() {
    std::vector<Name> old = std::move(table_);
    table_.assign(std::max(min_table_len, 2 * old.size()), Name{});
    table_used_ = 0;
    for (const Name& n : old)
        if (n.name.data() != nullptr) place(n);
}

bool NameKeys::insert(std::string_view name) {
    const bool ascii = text::is_ascii(name);
    // An empty name is kept by a pointer of its own, so that it never reads as an empty slot.
    const Name n{name.data() != nullptr ? name : std::string_view(""), ascii, key_digest(name, ascii)};
    if (!use_table_ && flat_.size() == flat_limit) {
        table_.assign(2 * min_table_len, Name{});
        for (const Name& seen : flat_) place(seen);
        flat_ = {};
        use_table_ = true;
    }
    if (use_table_) {
        if (in_table(n)) return false;
        if (2 * (table_used_ + 1) > table_.size()) grow_table();
        place(n);
        return true;
    }
    const bool seen = std::ranges::any_of(flat_, [&](const Name& f) {
        if (ascii && f.ascii && f.digest != n.digest) return false;
        return same_key(f.name, f.ascii, n.name, n.ascii);
    });
    if (seen) return false;
    flat_.push_back(n);
    return true;
}

std::string name_key(std::string_view name) {
    // Lower-casing neither changes a backslash nor lets one change how a letter beside it is
    // lowered, so it is turned in the lowered text: one copy of the name instead of two.
    std::string key = text::is_ascii(name) ? std::string(name) : lower_name(name);
    std::ranges::transform(key, key.begin(), key_char);
    return key;
}

}  // namespace kestrix::zipcheck
