/*
 * Bounds a growing list of findings without losing any kind: additions append until the list
 * reaches 8192, then one pass cuts it to at most 4098.
 */
#include "zipcheck/archive/finding_list.h"

#include <array>
#include <utility>

namespace kestrix::zipcheck {

namespace {

constexpr std::size_t kind_count = 3;

constexpr std::size_t index_of(FindingKind kind) { return static_cast<std::size_t>(kind); }
static_assert(index_of(FindingKind::not_checked) + 1 == kind_count, "every kind has its place");

void cut_back(std::vector<Finding>& list) {
    std::array<bool, kind_count> seen{};
    for (std::size_t i = 0; i < findings_kept; ++i) seen[index_of(list[i].kind)] = true;
    std::size_t end = findings_kept;
    // When the first 4096 are all of kind info, a first risk at index 5000 moves to index 4096 and
    // later risks are dropped.
    for (std::size_t i = findings_kept; i < list.size(); ++i) {
        bool& kind_seen = seen[index_of(list[i].kind)];
        if (kind_seen) continue;
        kind_seen = true;
        list[end++] = std::move(list[i]);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(end), list.end());
}

}  // namespace

void add_finding(std::vector<Finding>& list, Finding finding) {
    list.push_back(std::move(finding));
    if (list.size() >= 2 * findings_kept) cut_back(list);
}

}  // namespace kestrix::zipcheck
