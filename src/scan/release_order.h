#pragma once

#include "scan/file_list.h"
#include "scan/item_order.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::scan {

/// Where a part of a walk comes in the order of a walk on one thread: its place among its
/// parent's subfolders, after those of the parent's own place.
using WalkPlace = std::vector<std::uint32_t>;

/// Puts the items of a walk in their final order while the walk goes on, and lets each go as
/// soon as its place is fixed: folders come in as parts, each with its own items, in any order;
/// a folder still to be read holds back everything that could sort after the first of its own
/// items, since every display below it begins with its display. The order is the one a stable
/// sort by `natural_cmp` of all the items, in the order of a walk on one thread, gives.
/// Not safe for several threads at once: its owner locks.
class ReleaseOrder {
    struct Part;

public:
    /// The items of one folder (or of a folder taken in whole) at its place in a walk on one
    /// thread, sorted: made without the owner's lock.
    class Sorted {
    public:
        Sorted(FoundItems items, WalkPlace place);
        Sorted(Sorted&&) noexcept;
        Sorted& operator=(Sorted&&) noexcept;
        ~Sorted();

    private:
        friend class ReleaseOrder;
        std::unique_ptr<Part> part_;
    };

    /// The key a folder is expected by: that of its display text.
    [[nodiscard]] static std::string folder_key(std::string_view display);
    /// A folder whose items will come as a part later.
    void expect(std::string key);
    /// A part came in; `expected` is the key it was expected by, if it was.
    void add(Sorted part, const std::string* expected);
    /// Moves every item whose place is fixed onto the end of `out`, in order.
    void release(ItemList& out);
    /// No more parts will come: moves every item that is left onto the end of `out`.
    void release_all(ItemList& out);

    [[nodiscard]] bool holds_items() const { return !heads_.empty(); }
    /// Whether `release` would move anything.
    [[nodiscard]] bool can_release() const;

private:
    struct Part {
        FoundItems items;  // in their order, each added in turn
        std::string keys;  // their sort keys, one after another
        std::vector<std::size_t> key_ends;
        std::size_t next = 0;  // the first item not yet let go
        WalkPlace place;

        [[nodiscard]] std::string_view key(std::size_t i) const {
            const std::size_t begin = i == 0 ? 0 : key_ends[i - 1];
            return std::string_view(keys).substr(begin, key_ends[i] - begin);
        }
    };
    void release_below(const std::string* bound, ItemList& out);
    /// Whether `a`'s item `i` comes after `b`'s next.
    static bool after(const Part& a, std::size_t i, const Part& b);
    static bool heap_after(const std::unique_ptr<Part>& a, const std::unique_ptr<Part>& b) {
        return after(*a, a->next, *b);
    }

    std::multiset<std::string> expected_;  // sort keys of the folders still to come
    std::vector<std::unique_ptr<Part>> heads_;  // a heap: the part whose next item comes first on top
};

}  // namespace kestrix::scan
