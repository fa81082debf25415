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

std::expected<void, std::string> scan_hidden_headers(Source& src, WalkState& state) {
    const Coverage coverage(state.ranges);
    std::ranges::sort(state.valid_offsets);
    const auto is_valid_offset = [&](std::uint64_t at) { return std::ranges::binary_search(state.valid_offsets, at); };
    std::optional<std::string> failure;
    auto searched = for_each_signature(src, local_header_sig, [&](std::uint64_t at) {
        if (is_valid_offset(at) || coverage.covers(at)) return SearchStep::next;
        auto local = read_local_header(src, at);
        if (!local) {
            failure = local.error();
            return SearchStep::stop;
        }
        if (!*local) return SearchStep::next;
        const std::string name = *decode_entry_name((*local)->name, (*local)->flags, NameDecoding::lenient);
        state.add(name, FindingKind::risk);
        check_entry_name(state.findings, name);
        if (auto unicode = find_unicode_path((*local)->extra)) check_entry_name(state.findings, *unicode);
        return SearchStep::next;
    });
    if (failure) return std::unexpected(*failure);
    if (!searched) return std::unexpected(std::string{});
    return {};
}

}  // namespace kestrix::zipcheck
