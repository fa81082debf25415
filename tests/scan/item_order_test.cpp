#include "scan/item_order.h"

#include "scan/natural_order.h"
#include "scan/path_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// `order` picks the displays to list and the order to list them in; all of them when empty.
FoundItems items_of(const std::vector<std::string>& displays, std::vector<std::size_t> order = {}) {
    if (order.empty())
        for (std::size_t i = 0; i < displays.size(); ++i) order.push_back(i);
    FoundItems items;
    for (const std::size_t i : order) {
        // Each path tells the items apart, so that the order of equal displays can be seen.
        items.emplace_back(FileItem{.path = std::filesystem::path(std::to_string(i)).native(), .display = displays[i]});
    }
    return items;
}

std::vector<ScanItem> as_vector(const ItemList& items) { return {items.begin(), items.end()}; }

// What the list's order means, spelled out the slow way: a stable sort by natural_cmp, after
// what the list held before.
std::vector<ScanItem> sorted_plainly(std::vector<ScanItem> before, const FoundItems& items) {
    std::vector<ScanItem> sorted(items.begin(), items.end());
    std::ranges::stable_sort(
        sorted, [](const ScanItem& a, const ScanItem& b) { return natural_cmp(display_of(a), display_of(b)) < 0; });
    before.insert(before.end(), sorted.begin(), sorted.end());
    return before;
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
    FoundItems items = items_of(displays);
    items.emplace_back(ListingFailure{display("a b")});
    // A single-file check's list holds its project file before what its folders bring.
    const std::vector<ScanItem> before = {FileItem{.path = std::filesystem::path("housing.ktl").native(), .display = "housing.ktl"}};
    const auto want = sorted_plainly(before, items);
    ItemList got;
    for (const auto& item : before) got.push_back(item);
    append_sorted(items, got);
    EXPECT_EQ(as_vector(got), want);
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
    FoundItems walked = items_of(displays);
    std::vector<std::size_t> order(displays.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    FoundItems shuffled = items_of(displays, order);
    for (auto* items : {&walked, &shuffled}) {
        const auto want = sorted_plainly({}, *items);
        ItemList got;
        append_sorted(*items, got);
        EXPECT_EQ(as_vector(got), want);
    }
}

// A list long enough that its keys are built and its parts sorted on several threads: shares
// that begin inside a folder, equal displays in different shares, and the shares' keys side by
// side must give the order of one thread.
TEST(ItemOrder, SortsListsKeyedOnSeveralThreadsAsOneThreadWould) {
    std::vector<std::string> displays;
    for (int folder = 0; folder < 74; ++folder)
        for (int i = 0; i < 900; ++i)
            displays.push_back(display("site" + std::to_string(folder % 30) + (folder % 4 == 0 ? "/deep" : "") +
                                       "/scan" + std::to_string(i % 450) + (i % 3 == 0 ? ".XKTC" : ".xktc")));
    std::vector<std::size_t> order(displays.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(27);
    std::shuffle(order.begin(), order.end(), random);
    for (const bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle ? "shuffled" : "in walk order");
        FoundItems items = shuffle ? items_of(displays, order) : items_of(displays);
        // natural_cmp at every comparison takes long for this many: each display's own key,
        // made once, orders them alike (the smaller lists above show the keys' order is natural_cmp's).
        std::vector<std::pair<std::string, ScanItem>> keyed;
        for (const ScanItem& item : items) {
            std::string key;
            append_natural_key(key, display_of(item));
            keyed.emplace_back(std::move(key), item);
        }
        std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return display_of(a.second) < display_of(b.second);
        });
        std::vector<ScanItem> want;
        for (auto& [key, item] : keyed) want.push_back(std::move(item));
        ItemList got;
        append_sorted(items, got);
        EXPECT_EQ(as_vector(got), want);
    }
}

}  // namespace
}  // namespace kestrix::scan
