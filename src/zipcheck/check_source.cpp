/*
 * Picks the checks a source needs and reduces their result to one outcome. `check_guarded` wraps
 * the source for cancellation and read errors, then `check_source` runs the classification and
 * marks work the budget refused. Containers go straight to the archive walk; other sources are
 * judged by their first bytes, unpacked first if compressed. One budget is passed by reference
 * through the walk and the preset check, so they draw on the same limits.
 */
#include "zipcheck/check_source.h"

#include "zipcheck/archive/walk.h"
#include "zipcheck/data/compression.h"
#include "zipcheck/data/data_check.h"
#include "zipcheck/data/held_source.h"
#include "zipcheck/data/layers.h"
#include "zipcheck/head.h"
#include "zipcheck/reason_of.h"
#include "zipcheck/zip_probe.h"

#include <array>
#include <optional>

namespace kestrix::zipcheck {

namespace {

inline constexpr std::array preset_signatures = {local_header_sig, central_header_sig, end_record_sig};

// The finding's kind follows from the code through `make_finding`, so this also serves codes that
// are not of kind risk.
CheckOutcome one_risk(FindingCode code) { return Findings{{make_finding({}, code)}}; }

// A preset is XML; a ZIP structure anywhere in it, even under compression layers, is smuggled.
std::expected<CheckOutcome, DataError> check_preset(Source& src, CheckBudget& budget) {
    if (looks_like_zip(src)) return one_risk(FindingCode::preset_holds_zip);
    auto layers = remove_layers(src, {.budget = &budget});
    if (!layers) return std::unexpected(layers.error());
    if (layers->unchecked) return one_risk(FindingCode::budget_spent);
    if (layers->risk) return one_risk(finding_code(*layers->risk));
    // Declared outside the branch because `searched` may point into it until the signature loop
    // ends.
    std::optional<HeldSource> content;
    Source* searched = &src;
    if (layers->content) {
        // The size is claimed before the content is moved out, since a moved-from buffer no longer
        // tells its size.
        HeldBytes claim = budget.hold(layers->content->size());
        searched = &content.emplace(std::move(*layers->content), src, std::move(claim));
    }
    for (const Signature& sig : preset_signatures) {
        auto found = find_zip_signature(*searched, sig);
        if (found && *found) return one_risk(FindingCode::preset_holds_zip);
    }
    return Findings{};
}

// Classifies the file and runs its checks; the caller marks what the budget refused.
std::expected<CheckOutcome, DataError> check_by_kind(Source& src, bool is_container, bool is_preset,
                                                        CheckBudget& budget) {
    // A container name skips classification, so a file that is no archive at all still gets the
    // walk's verdict and never `NotSupported`.
    if (is_container) return walk_archive(src, 0, budget);
    auto head = read_range(src, 0, plain_head_len);
    if (!head) return std::unexpected(data_error(head.error()));

    // A compressed plain file is judged by what it unpacks to; the walk below still gets the file.
    std::optional<HeldSource> preview;  // bounded by the preview's cap, so the budget does not count it
    Source* data = &src;
    if (const auto kind = detect_compression(*head)) {
        Bytes bytes = decompress_head(src, *kind);
        // The head is copied before `bytes` moves into the preview. Output shorter than
        // `plain_head_len` gives a shorter head, and no output an empty one.
        head->assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), plain_head_len)));
        data = &preview.emplace(std::move(bytes), src);
    }

    HeadKind kind = classify_head(*head);
    FindingCode risk = FindingCode::foreign_format;
    if (kind == HeadKind::xml || kind == HeadKind::other) {
        // Only XML and unrecognised heads are searched for a payload; one that is found replaces
        // the default `foreign_format` with its own code.
        auto payload = data_check(*data, *head);
        if (!payload) return std::unexpected(payload.error());
        if (*payload) {
            kind = HeadKind::other_format;
            risk = finding_code(**payload);
        }
    }
    if (kind == HeadKind::other_format) return one_risk(risk);
    // The walk gets `src`, not the preview: it removes the layers itself, under the budget, and
    // reports them as a finding.
    if (kind == HeadKind::zip) return walk_archive(src, 0, budget);
    if (is_preset && kind == HeadKind::xml) return check_preset(src, budget);
    // Reached by what is neither a foreign format, a ZIP by its head nor an XML preset; a preset
    // whose head is not XML is therefore treated like any other file.
    if (looks_like_zip(src)) return walk_archive(src, 0, budget);
    return NotSupported{};
}

}  // namespace

std::expected<CheckOutcome, DataError> check_source(Source& src, bool is_container, bool is_preset) {
    CheckBudget budget;
    return check_source(src, is_container, is_preset, budget);
}

std::expected<CheckOutcome, DataError> check_source(Source& src, bool is_container, bool is_preset,
                                                      CheckBudget& budget) {
    auto checked = check_by_kind(src, is_container, is_preset, budget);
    // An error passes through unmarked, as there are no findings to add to; `check_guarded` turns
    // it into an `Unreadable`.
    if (!checked) return checked;
    return mark_unchecked(std::move(*checked), budget);
}

CheckOutcome check_guarded(Source& inner, bool is_container, bool is_preset, const std::atomic<bool>& cancel,
                           BudgetLimits limits, PoolSeat seat) {
    GuardedSource guarded(inner, cancel);
    CheckBudget budget(limits, seat);
    auto checked = check_source(guarded, is_container, is_preset, budget);
    // A cancel makes reads fail, and the step that made them may have reported anything.
    if (guarded.saw_cancel() || cancel.load(std::memory_order_relaxed)) return Cancelled{};
    // Tested before `checked` because a step may have gone on after a failed read: the read error
    // replaces even a finished list of findings.
    if (guarded.io_error()) return Unreadable{UnreadableCode::read_error, *guarded.io_error()};
    if (!checked) return Unreadable{unreadable_code(checked.error(), UnreadableCode::check_failed), {}};
    return std::move(*checked);
}

}  // namespace kestrix::zipcheck
