#include "zipcheck/archive/name_keys.h"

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

bool NameKeys::insert(std::string_view name) {
    std::string key = name_key(name);
    if (!use_hash_ && flat_.size() == flat_limit) {
        hashed_.reserve(2 * flat_limit);
        hashed_.insert(std::make_move_iterator(flat_.begin()), std::make_move_iterator(flat_.end()));
        flat_ = {};
        use_hash_ = true;
    }
    if (use_hash_) return hashed_.insert(std::move(key)).second;
    if (std::ranges::find(flat_, key) != flat_.end()) return false;
    flat_.push_back(std::move(key));
    return true;
}

std::string name_key(std::string_view name) {
    const bool ascii = std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return lower_name(with_forward_slashes(name));
    std::string key(name);
    for (char& c : key) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace kestrix::zipcheck
