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

/// Opens, verifies and walks the archive inside an entry (named as a container, or starting
/// with a local header), and adds its findings located as "entry > inner". A copy or a decoding
/// the budget cannot afford is not made: a container then adds `budget_spent` at its name.
/// `layout` is what the walk already read of the entry's local header; without it the header is read.
/// The entry's head is inflated through the walk's `heads`.
void check_nested_entry(std::vector<Finding>& findings, Source& src, const ZipEntry& entry,
                        const std::optional<LocalLayout>& layout, std::optional<std::uint64_t> bound,
                        bool is_container, unsigned depth, CheckBudget& budget, HeadInflater& heads);

}  // namespace kestrix::zipcheck
