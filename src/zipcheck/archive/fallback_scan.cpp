/*
 * Searches the whole source for local header signatures, applies the name rules to each sound
 * header and hands entries whose data can be placed to the nesting check. Findings of the scan
 * gather in a list of their own, because only a risk among them makes the outcome Findings;
 * otherwise it is Unreadable and the earlier walk's findings are dropped. One inflate state and
 * the caller's budget serve the whole scan.
 */
#include "zipcheck/archive/fallback_scan.h"

#include "zipcheck/archive/entry_rules.h"
#include "zipcheck/archive/finding_list.h"
#include "zipcheck/archive/nesting.h"
#include "zipcheck/archive/signature_search.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/local_header.h"
#include "zipcheck/structure/names.h"

#include <algorithm>

namespace kestrix::zipcheck {

namespace {

// The entry views `name`, `normalized` and the header's extra, which the caller keeps.
ZipEntry entry_from_local(const LocalHeader& h, std::string_view name, std::string_view normalized,
                          std::uint64_t offset) {
    ZipEntry e;
    e.name = name;
    e.normalized_name = normalized;
    e.extra = h.extra;
    e.compressed_size = h.compressed_size;
    e.uncompressed_size = h.uncompressed_size;
    e.local_header_offset = offset;
    e.crc32 = h.crc32;
    e.flags = h.flags;
    e.method = h.method;
    return e;
}

// Still right after add_finding has cut a long list back, since that keeps at least one finding of
// each kind the list has held.
bool has_risk(const std::vector<Finding>& findings) {
    return std::ranges::any_of(findings, [](const Finding& f) { return f.kind == FindingKind::risk; });
}

}  // namespace

CheckOutcome fallback_scan(Source& src, std::vector<Finding> walk_findings, UnreadableCode reason, unsigned depth,
                           CheckBudget& budget) {
    std::vector<Finding> local_findings;
    bool any_header = false;
    std::uint64_t covered_up_to = 0;
    std::optional<ReadError> failure;
    HeadInflater heads;
    const WalkLevel level{depth, budget, heads};
    auto searched = for_each_signature(src, local_header_sig, [&](std::uint64_t at) {
        auto local = read_local_header(src, at);
        if (!local) {
            failure = local.error();
            return SearchStep::stop;
        }
        // The four signature bytes can occur by chance, so a match without a sound header counts
        // for nothing.
        if (!*local) return SearchStep::next;
        any_header = true;
        const LocalHeader& h = **local;
        std::string name = *decode_entry_name(h.name, h.flags, NameDecoding::lenient);
        check_entry_name(local_findings, name);
        if (auto unicode = find_unicode_path(h.extra); unicode && *unicode != name)
            check_entry_name(local_findings, *unicode);
        // Headers inside an entry already opened are its content; without sizes nothing can be opened.
        if (at < covered_up_to || (h.flags & flag_data_descriptor) != 0) return SearchStep::next;
        // A header at 100 with a total length of 40 and 1000 bytes of data covers up to 1140: a
        // header at 500 has its names judged but is not opened, one at 1140 is.
        covered_up_to = saturating_add(saturating_add(at, h.total_len()), h.compressed_size);
        const std::string normalized = normalize_entry_name(name);
        const ZipEntry entry = entry_from_local(h, name, normalized, at);
        const NestedEntry nested{entry, local_layout(h, entry), std::nullopt, is_container_name(entry.normalized_name)};
        check_nested_entry(local_findings, src, nested, level);
        return SearchStep::next;
    });
    // A failed read outranks any risk already found, because the rest of the source was not
    // searched.
    if (failure || !searched) return Unreadable{UnreadableCode::check_failed, {}};
    if (!has_risk(local_findings)) {
        const bool nothing_found = !any_header && reason == UnreadableCode::no_end_record;
        if (nothing_found) return Unreadable{UnreadableCode::no_zip_structure, {}};
        return Unreadable{reason, {}};
    }
    add_finding(walk_findings, make_finding({}, FindingCode::no_directory_risk));
    for (Finding& f : local_findings) add_finding(walk_findings, std::move(f));
    return Findings{std::move(walk_findings)};
}

}  // namespace kestrix::zipcheck
