#pragma once

#include "zipcheck/archive/entry_data.h"
#include "zipcheck/archive/finding_list.h"
#include "zipcheck/archive/name_keys.h"
#include "zipcheck/check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::zipcheck {

/// Where a listed entry's header and data lie: [start, end), the end saturated.
struct DataRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    auto operator<=>(const DataRange&) const = default;
};

/// What one walk learns as it goes; nested walks have their own.
struct WalkState {
    explicit WalkState(std::size_t entry_count) : name_keys(entry_count) {
        valid_offsets.reserve(entry_count);
        ranges.reserve(entry_count);
    }

    std::vector<Finding> findings;
    NameKeys name_keys;
    std::vector<std::uint64_t> valid_offsets;  // sorted by the hidden header scan before use
    std::vector<DataRange> ranges;
    std::uint64_t smallest_valid_offset = 0;
    HeadInflater heads;
    LocalHeader local;  // each entry's local header in turn, read into the same buffers

    void add(std::string_view location, FindingCode code) {
        add_finding(findings, make_finding(std::string(location), code));
    }
};

}  // namespace kestrix::zipcheck
