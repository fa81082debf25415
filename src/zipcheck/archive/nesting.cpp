#include "zipcheck/archive/nesting.h"

#include "zipcheck/archive/entry_data.h"
#include "zipcheck/archive/entry_head.h"
#include "zipcheck/archive/finding_list.h"
#include "zipcheck/archive/walk.h"
#include "zipcheck/data/decoder.h"
#include "zipcheck/data/held_source.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/crc32.h"

#include <algorithm>

namespace kestrix::zipcheck {

namespace {

inline constexpr std::uint64_t head_len = 4;
inline constexpr std::string_view location_separator = " > ";

struct Failed {};
struct Oversize {};
struct Nothing {};
struct OverBudget {};
using NestedResult = std::variant<Findings, Failed, Oversize, Nothing, OverBudget>;

// Large stored archives are walked where they lie; the CRC pass first proves they are what the
// directory says, without holding more than one chunk.
bool stored_crc_matches(Source& src, const ZipEntry& entry, std::uint64_t data_offset) {
    Crc32 crc;
    for (std::uint64_t done = 0; done < entry.uncompressed_size;) {
        const std::uint64_t want = std::min(crc_chunk_len, entry.uncompressed_size - done);
        const auto at = checked_add(data_offset, done);
        if (!at) return false;
        auto chunk = read_range(src, *at, want);
        if (!chunk || chunk->size() != want) return false;
        crc.update(*chunk);
        done += want;
    }
    return crc.value() == entry.crc32;
}

// "outer.zip > inner/entry", built in one allocation.
std::string nested_location(std::string_view entry_name, std::string_view inner) {
    std::string location;
    location.reserve(entry_name.size() + location_separator.size() + inner.size());
    location.append(entry_name).append(location_separator).append(inner);
    return location;
}

NestedResult as_nested(CheckOutcome outcome) {
    if (auto* found = std::get_if<Findings>(&outcome)) return std::move(*found);
    return Failed{};
}

// Decoding costs the budget's total; a copy that lives through a nested walk costs its held share.
bool can_unpack(const CheckBudget& budget, const ZipEntry& entry, std::uint64_t n) {
    return !entry_is_compressed(entry) || n <= budget.unpack_left();
}

enum class ArchiveHead { local_header, other, unreadable };

// Whether the entry's content starts with a local header. Stored heads are read in place: this
// runs for every entry of every archive.
ArchiveHead archive_head(Source& src, const NestedEntry& nested, std::uint64_t data_offset, std::uint64_t want,
                         const WalkLevel& level) {
    const ZipEntry& entry = nested.entry;
    if (entry_is_compressed(entry)) {
        // Our own decoder answers as zlib would from the first piece, without zlib's tables.
        if (const auto own = quick_deflated_head(src, entry, data_offset, want, level.budget)) {
            if (own->refused) return ArchiveHead::unreadable;
            return std::ranges::equal(own->head.out(), local_header_sig) ? ArchiveHead::local_header : ArchiveHead::other;
        }
        // An entry not named as a container is left alone whether its head fails or is anything
        // but a local header, so a quick look that rules one out answers for it.
        const auto quick = [&]() -> std::optional<ArchiveHead> {
            if (nested.is_container || !rules_out_local_header(src, entry, data_offset, want, level.budget, level.heads))
                return std::nullopt;
            return ArchiveHead::other;
        };
        return keep_zlib_verdict(quick(), [&] {
            auto head = read_entry_data(src, entry, data_offset, want, {.budget = &level.budget, .heads = &level.heads});
            if (!head) return ArchiveHead::unreadable;
            return head->size() == head_len && starts_with(*head, local_header_sig) ? ArchiveHead::local_header
                                                                                    : ArchiveHead::other;
        });
    }
    const std::uint64_t available = data_offset < src.len() ? src.len() - data_offset : 0;
    if (std::min({want, entry.compressed_size, available}) < head_len) return ArchiveHead::other;
    Signature head{};
    if (!src.read_exact_at(data_offset, head)) return ArchiveHead::unreadable;
    return head == local_header_sig ? ArchiveHead::local_header : ArchiveHead::other;
}

NestedResult refuse(CheckBudget& budget) {
    budget.refuse();
    return OverBudget{};
}

NestedResult open_nested(Source& src, const NestedEntry& nested, const WalkLevel& level, std::vector<Finding>& findings) {
    const ZipEntry& entry = nested.entry;
    const bool is_container = nested.is_container;
    const unsigned depth = level.depth;
    CheckBudget& budget = level.budget;
    const auto data_offset = nested.layout ? locate_entry_data(entry, *nested.layout, nested.bound)
                                           : locate_entry_data(src, entry, nested.bound);
    if (!data_offset) return Failed{};
    const bool is_folder = !entry.normalized_name.empty() && entry.normalized_name.ends_with('/');
    const std::uint64_t head_want = std::min(entry.uncompressed_size, head_len);
    // Refused before its head is read, an entry not named as a container may hold nothing worth a
    // finding of its own; the budget remembers the refusal, and the file ends up unchecked anyway.
    if (!can_unpack(budget, entry, head_want)) {
        const NestedResult refused = refuse(budget);
        return is_container && !is_folder ? refused : Nothing{};
    }
    const ArchiveHead head = archive_head(src, nested, *data_offset, head_want, level);
    if (head == ArchiveHead::unreadable) return Failed{};
    if (!is_container && head != ArchiveHead::local_header) return Nothing{};
    if (is_folder) return Nothing{};
    if (depth >= max_nesting_depth) {
        add_finding(findings, make_finding(std::string(entry.name), FindingCode::nested_too_deep));
        return Nothing{};
    }

    if (entry.method == static_cast<std::uint16_t>(Method::stored) && entry.uncompressed_size >= in_place_from) {
        if (entry.compressed_size < entry.uncompressed_size) return Failed{};
        if (!stored_crc_matches(src, entry, *data_offset)) return Failed{};
        WindowSource window(src, *data_offset, entry.uncompressed_size);
        return as_nested(walk_archive(window, depth + 1, budget));
    }
    if (entry.uncompressed_size > max_nested_in_memory) return Oversize{};

    if (!can_unpack(budget, entry, entry.uncompressed_size) || entry.uncompressed_size > budget.hold_left())
        return refuse(budget);
    HeldBytes claim = budget.hold(entry.uncompressed_size);  // before decoding: the copy is made under it
    const std::size_t slot = SpareBuffers::copy_slot(depth);
    auto bytes = read_entry_data(src, entry, *data_offset, entry.uncompressed_size,
                                 {.budget = &budget, .into = budget.spares().take(slot)});
    if (!bytes || bytes->size() != entry.uncompressed_size || crc32_of(*bytes) != entry.crc32) return Failed{};
    HeldSource copy(std::move(*bytes), src, std::move(claim));
    NestedResult walked = as_nested(walk_archive(copy, depth + 1, budget));
    budget.spares().keep(slot, copy.release());  // the next copy at this depth decodes into it
    return walked;
}

}  // namespace

void check_nested_entry(std::vector<Finding>& findings, Source& src, const NestedEntry& nested, const WalkLevel& level) {
    const ZipEntry& entry = nested.entry;
    const bool is_container = nested.is_container;
    NestedResult result = open_nested(src, nested, level, findings);
    if (auto* inner = std::get_if<Findings>(&result)) {
        for (Finding& f : inner->list) {
            f.location = nested_location(entry.name, f.location);
            for (std::size_t& joint : f.joints) joint += entry.name.size() + location_separator.size();
            f.joints.insert(f.joints.begin(), entry.name.size());
            add_finding(findings, std::move(f));
        }
    } else if (std::holds_alternative<Failed>(result)) {
        if (is_container) add_finding(findings, make_finding(std::string(entry.name), FindingCode::nested_unverifiable));
    } else if (std::holds_alternative<Oversize>(result)) {
        if (is_container) add_finding(findings, make_finding(std::string(entry.name), FindingCode::nested_too_large));
    } else if (std::holds_alternative<OverBudget>(result)) {
        add_finding(findings, make_finding(std::string(entry.name), FindingCode::budget_spent));
    }
}

}  // namespace kestrix::zipcheck
