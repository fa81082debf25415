#include "zipcheck/archive/walk.h"

#include "zipcheck/archive/entry_bounds.h"
#include "zipcheck/archive/entry_checks.h"
#include "zipcheck/archive/fallback_scan.h"
#include "zipcheck/archive/finding_list.h"
#include "zipcheck/archive/hidden_headers.h"
#include "zipcheck/archive/nesting.h"
#include "zipcheck/data/held_source.h"
#include "zipcheck/data/layers.h"
#include "zipcheck/reason_of.h"
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/end_record.h"
#include "zipcheck/structure/names.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrix::zipcheck {

namespace {

// A Git LFS pointer file starts with its version line; the content itself lives elsewhere.
inline constexpr std::string_view lfs_pointer_prefix = "version https://git-lfs";
static_assert(lfs_pointer_prefix.size() == 23);

std::expected<bool, ReadError> is_lfs_pointer(Source& src) {
    std::array<std::byte, lfs_pointer_prefix.size()> head{};
    if (src.len() < head.size()) return false;
    if (auto read = src.read_exact_at(0, head); !read) return std::unexpected(read.error());
    return as_chars(head) == lfs_pointer_prefix;
}

bool entry_is_container(const ZipEntry& entry) {
    if (is_container_name(entry.normalized_name)) return true;
    const auto unicode = find_unicode_path(entry.extra);
    return unicode && is_container_name(with_forward_slashes(*unicode));
}

CheckOutcome walk_directory(Source& archive, std::vector<Finding> findings, unsigned depth, CheckBudget& budget) {
    auto end = locate_end_record(archive);
    if (!end) return fallback_scan(archive, std::move(findings), UnreadableCode::damaged_end_record, depth, budget);
    if (!*end) return fallback_scan(archive, std::move(findings), UnreadableCode::no_end_record, depth, budget);
    auto entries = read_central_directory(archive, **end);
    if (!entries) return fallback_scan(archive, std::move(findings), UnreadableCode::damaged_directory, depth, budget);

    WalkState state(entries->size());
    state.findings = std::move(findings);
    state.smallest_valid_offset = archive.len();
    const std::uint64_t directory_start =
        checked_add((*end)->archive_start, (*end)->directory_offset).value_or(0);
    const auto bounds = entry_bounds(entries->entries(), directory_start);
    // Each entry's data is opened right after its header is checked, while the header's block is
    // still cached: thousands of entries later it would be read again. What the opening finds is
    // reported after the structure findings all the same.
    std::vector<Finding> nested;
    const WalkLevel level{depth, budget, state.heads};
    // From here on the walk moves forward through the file and the hidden-header search reads
    // all of it: one pass in large windows serves both.
    archive.start_sweep(local_header_sig);
    // Listed out of file order, the walk reads behind the pass: it keeps what the walk will read.
    if (!listed_in_file_order(entries->entries())) archive.expect_pieces(entry_pieces(entries->entries()));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const ZipEntry& entry = (*entries)[i];
        auto layout = check_entry_structure(archive, entry, state);
        if (!layout) return Unreadable{UnreadableCode::check_failed, {}};
        check_nested_entry(nested, archive, {entry, *layout, bounds[i], entry_is_container(entry)}, level);
    }
    // Self-extracting archives put a program before the first entry.
    if (!entries->empty() && state.smallest_valid_offset > 0) state.add({}, FindingCode::sfx_stub);
    if (auto hidden = scan_hidden_headers(archive, state); !hidden) return Unreadable{UnreadableCode::check_failed, {}};
    for (Finding& f : nested) add_finding(state.findings, std::move(f));
    return Findings{std::move(state.findings)};
}

}  // namespace

CheckOutcome walk_archive(Source& src, unsigned depth) {
    CheckBudget budget;
    return mark_unchecked(walk_archive(src, depth, budget), budget);
}

CheckOutcome walk_archive(Source& src, unsigned depth, CheckBudget& budget) {
    const auto lfs = is_lfs_pointer(src);
    if (!lfs) return Unreadable{UnreadableCode::read_error, {}};
    if (*lfs) return Unreadable{UnreadableCode::lfs_pointer, {}};

    auto layers = remove_layers(src, {.budget = &budget});
    if (!layers) return Unreadable{unreadable_code(layers.error(), UnreadableCode::check_failed), {}};
    std::vector<Finding> findings;
    std::optional<HeldSource> content;
    Source* archive = &src;
    if (layers->content) {
        HeldBytes claim = budget.hold(layers->content->size());
        archive = &content.emplace(std::move(*layers->content), src, std::move(claim));
    }
    if (!layers->layers.empty()) findings.push_back(make_finding({}, FindingCode::compression_layers));
    if (layers->unchecked) {
        findings.push_back(make_finding({}, FindingCode::budget_spent));
        return Findings{std::move(findings)};
    }
    if (layers->risk) {
        findings.push_back(make_finding({}, finding_code(*layers->risk)));
        return Findings{std::move(findings)};
    }
    if (layers->truncated) findings.push_back(make_finding({}, FindingCode::truncated_layer));
    return walk_directory(*archive, std::move(findings), depth, budget);
}

CheckOutcome mark_unchecked(CheckOutcome outcome, const CheckBudget& budget) {
    auto* found = std::get_if<Findings>(&outcome);
    if (found == nullptr || !budget.refused()) return outcome;
    const bool marked = std::ranges::any_of(found->list, [](const Finding& f) { return f.kind == FindingKind::not_checked; });
    if (!marked) found->list.push_back(make_finding({}, FindingCode::budget_spent));
    return outcome;
}

}  // namespace kestrix::zipcheck
