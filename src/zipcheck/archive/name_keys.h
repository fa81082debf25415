#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrix::zipcheck {

/// The entry names one archive has listed so far, as keys that unpack to the same file on
/// Windows. Most archives are small: their names stay where they are, in a flat list compared
/// key by key, and only a long list moves into a hash set of keys. The names must outlive it.
class NameKeys {
public:
    static constexpr std::size_t flat_limit = 32;

    explicit NameKeys(std::size_t expected);

    /// Adds the key of `name`; false when an earlier name had the same key.
    [[nodiscard]] bool insert(std::string_view name);

private:
    struct FlatName {
        std::string_view name;
        bool ascii;            // known once, so that each comparison does not look at both names again
        std::uint64_t digest;  // of an ASCII name's key: names of one folder differ here, not at the start
    };
    std::vector<FlatName> flat_;
    std::unordered_set<std::string> hashed_;
    bool use_hash_ = false;
};

/// Forward slashes, lower-cased: "Dir\\File.xml" and "dir/file.XML" give one key.
[[nodiscard]] std::string name_key(std::string_view name);

}  // namespace kestrix::zipcheck
