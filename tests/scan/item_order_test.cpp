#include "scan/item_order.h"

#include "scan/natural_order.h"
#include "scan/path_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kestrix::scan {
namespace {

// "/" stands for the platform's display separator.
std::string display(std::string_view typed) {
    std::string out(typed);
    std::ranges::replace(out, '/', display_separator);
    return out;
}

std::vector<ScanItem> items_of(const std::vector<std::string>& displays) {
    std::vector<ScanItem> items;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        // Each path tells the items apart, so that the order of equal displays can be seen.
        items.emplace_back(FileItem{.path = std::to_string(i), .display = displays[i]});
    }
    return items;
}

// What the list's order means, spelled out the slow way: a stable sort by natural_cmp.
std::vector<ScanItem> sorted_plainly(std::vector<ScanItem> items, std::size_t from) {
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(from), items.end(),
                     [](const ScanItem& a, const ScanItem& b) { return natural_cmp(display_of(a), display_of(b)) < 0; });
    return items;
}

// Folders that interleave with each other and with their subfolders, digit runs on both sides
// of a separator, displays equal but for case or entirely equal, names that are not ASCII (the
// Greek capital sigma lower-cases by what follows it), and a listing failure.
const std::vector<std::string> tricky = {
    "a/x10",     "a b/y",      "a/b/z",      "a/x9",       "a/X9",       "part 1/2",    "part 12",
    "part 1/10", "part 1/02",  "part 1/2",   "Sub/a",      "sub/a",      "SUB/a",       "sub",
    "a/x9",      "\u00e9/1",   "\u00c9/01",  "e/1",        "\u03a3/x",   "\u03c3/x",    "\u03c2/x",
    "a\u03a3/1", "a\u03c2/1",  "z/\u00e9a",  "z/\u00c9a2", "z/ea10",     "0/0",         "00/0",
    ".",         "",           "9/",         "9/a/b/c/d",  "9a/b",       "a/b10c2",     "a/b10c10",
};

TEST(ItemOrder, SortsAsAStableSortByNaturalOrder) {
    std::vector<std::string> displays;
    for (const auto& t : tricky) displays.push_back(display(t));
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(from);
        std::vector<ScanItem> items = items_of(displays);
        items.emplace_back(ListingFailure{display("a b")});
        const auto want = sorted_plainly(items, from);
        sort_by_display(items, from);
        EXPECT_EQ(items, want);
    }
}

// Enough items that the sort partitions them many times over, with long shared prefixes and
// many equal keys, in the order a walk would hand them over and shuffled.
TEST(ItemOrder, SortsLargeListsWithSharedPrefixesAsAStableSort) {
    std::vector<std::string> displays;
    const std::vector<std::string> folders = {"batch1/part 1/", "batch1/part 10/", "batch1/Part 01/", "batch10/",
                                              "batch1/part 1/deep/", "", "\u00e9t\u00e9/", "batch1/part 1 b/"};
    const std::vector<std::string> names = {"Scan_", "scan_", "scan_0", "notes ", "a", ""};
    for (const auto& f : folders)
        for (const auto& n : names)
            for (int i = 0; i < 60; ++i) displays.push_back(display(f + n + std::to_string(i % 25) + ".xktc"));
    std::vector<ScanItem> walked = items_of(displays);
    std::vector<ScanItem> shuffled = walked;
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (auto* items : {&walked, &shuffled}) {
        const auto want = sorted_plainly(*items, 0);
        sort_by_display(*items, 0);
        EXPECT_EQ(*items, want);
    }
}

}  // namespace
}  // namespace kestrix::scan
