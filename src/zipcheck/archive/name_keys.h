#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::zipcheck {

/// The entry names one archive has listed so far, as keys that unpack to the same file on
/// Windows. Names stay where they are, each with a digest of its key: most archives are small,
/// and their names are compared in a flat list; a long list moves into an open-addressed table
/// of the same records, so that no name costs an allocation of its own. The names must outlive it.
class NameKeys {
public:
    static constexpr std::size_t flat_limit = 32;

    explicit NameKeys(std::size_t expected);

    /// Adds the key of `name`; false when an earlier name had the same key.
    [[nodiscard]] bool insert(std::string_view name);

private:
    struct Name {
        std::string_view name;
        bool ascii = false;      // known once, so that each comparison does not look at both names again
        std::uint64_t digest = 0;  // of the key: equal keys have equal digests, and names of one
                                   // folder differ here rather than at their start
    };

    [[nodiscard]] bool in_table(const Name& n) const;
    void place(const Name& n);
    void grow_table();

    std::vector<Name> flat_;
    std::vector<Name> table_;  // empty slots have an empty name; its size is a power of two
    std::size_t table_used_ = 0;
    bool use_table_ = false;
};

/// Forward slashes, lower-cased: "Dir\\File.xml" and "dir/file.XML" give one key.
[[nodiscard]] std::string name_key(std::string_view name);

}  // namespace kestrix::zipcheck
