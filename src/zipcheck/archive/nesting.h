#pragma once

#include "zipcheck/archive/entry_data.h"
#include "zipcheck/check.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrix::zipcheck {

inline constexpr unsigned max_nesting_depth = 4;  // a walk this deep opens no further archive
inline constexpr std::uint64_t in_place_from = 8'388'609;
inline constexpr std::uint64_t crc_chunk_len = 8'388'608;
inline constexpr std::uint64_t max_nested_in_memory = 2'147'483'648;

/// One entry as a walk hands it on to be opened.
struct NestedEntry {
    const ZipEntry& entry;
    std::optional<LocalLayout> layout;  // what the walk read of its local header; none: read it here
    std::optional<std::uint64_t> bound;  // where its data must end, where the walk knows
    bool is_container = false;           // named as a ZIP container
};

/// What every entry of one walk shares.
struct WalkLevel {
    unsigned depth;       // 0 for the checked file; each nested archive walks one deeper
    CheckBudget& budget;  // the file's, drawn on by every level
    HeadInflater& heads;  // inflates the entries' heads
};

/// Opens, verifies and walks the archive inside an entry (named as a container, or starting
/// with a local header), and adds its findings located as "entry > inner". A copy or a decoding
/// the budget cannot afford is not made: a container then adds `budget_spent` at its name.
void check_nested_entry(std::vector<Finding>& findings, Source& src, const NestedEntry& nested, const WalkLevel& level);

}  // namespace kestrix::zipcheck
