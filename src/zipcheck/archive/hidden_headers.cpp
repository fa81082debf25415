#include "zipcheck/archive/hidden_headers.h"

#include "zipcheck/archive/entry_rules.h"
#include "zipcheck/archive/signature_search.h"
#include "zipcheck/structure/local_header.h"
#include "zipcheck/structure/names.h"

#include <algorithm>

namespace kestrix::zipcheck {

namespace {

/// Answers "does a listed entry cover this offset?" in logarithmic time, whatever the overlaps.
class Coverage {
public:
    explicit Coverage(std::vector<DataRange>& ranges) : ranges_(ranges) {
        std::ranges::sort(ranges);
        largest_end_.reserve(ranges_.size());
        std::uint64_t largest = 0;
        for (const DataRange& r : ranges_) largest_end_.push_back(largest = std::max(largest, r.end));
    }
    [[nodiscard]] bool covers(std::uint64_t at) const {
        const auto before = std::ranges::lower_bound(ranges_, at, {}, &DataRange::start) - ranges_.begin();
        return before > 0 && largest_end_[static_cast<std::size_t>(before - 1)] > at;
    }

private:
    const std::vector<DataRange>& ranges_;
    std::vector<std::uint64_t> largest_end_;
};

}  // namespace

std::expected<void, ReadError> scan_hidden_headers(Source& src, WalkState& state) {
    std::ranges::sort(state.valid_offsets);
    // In a sound archive every match is an entry's own header, so the coverage is built only
    // once a match is not; one captured pointer keeps the callback free of an allocation.
    struct Scan {
        Source& src;
        WalkState& state;
        std::optional<Coverage> coverage;
        std::optional<ReadError> failure;
    } scan{src, state, std::nullopt, std::nullopt};
    auto searched = for_each_signature(src, local_header_sig, [s = &scan](std::uint64_t at) {
        if (std::ranges::binary_search(s->state.valid_offsets, at)) return SearchStep::next;
        if (!s->coverage) s->coverage.emplace(s->state.ranges);
        if (s->coverage->covers(at)) return SearchStep::next;
        auto local = read_local_header(s->src, at);
        if (!local) {
            s->failure = local.error();
            return SearchStep::stop;
        }
        if (!*local) return SearchStep::next;
        const std::string name = *decode_entry_name((*local)->name, (*local)->flags, NameDecoding::lenient);
        s->state.add(name, FindingCode::hidden_local_header);
        check_entry_name(s->state.findings, name);
        if (auto unicode = find_unicode_path((*local)->extra)) check_entry_name(s->state.findings, *unicode);
        return SearchStep::next;
    });
    if (scan.failure) return std::unexpected(*scan.failure);
    if (!searched) return std::unexpected(searched.error());
    return {};
}

}  // namespace kestrix::zipcheck
