#include "scan/release_order.h"

#include "scan/natural_order.h"

#include <algorithm>
#include <utility>

namespace kestrix::scan {

namespace {

void append_item(const ItemList& from, std::size_t i, ItemList& out) {
    const ItemView v = from.view(i);
    if (v.failure)
        out.add_failure(v.display);
    else
        out.add_file(v.prefix, NativeView(v.name, v.name_len), v.display, v.special);
}

}  // namespace

// Every display below a folder begins with the folder's display and a separator, which ends any
// digit run and stops any case rule at the folder's last letter: so every key below it begins
// with the folder's own key, and nothing below it comes before that key.
std::string ReleaseOrder::folder_key(std::string_view display) {
    std::string key;
    append_natural_key(key, display);
    return key;
}

ReleaseOrder::Sorted::Sorted(FoundItems items, WalkPlace place) : part_(std::make_unique<Part>()) {
    // Sorted and keyed without the owner's lock: under it, items go in ranges, a copy each.
    const std::vector<std::size_t> order = display_order(items);
    Part& part = *part_;
    part.key_ends.reserve(order.size());
    for (const std::size_t i : order) {
        append_item(items, i, part.items);
        append_natural_key(part.keys, items.display(i));
        part.key_ends.push_back(part.keys.size());
    }
    part.place = std::move(place);
}

ReleaseOrder::Sorted::Sorted(Sorted&&) noexcept = default;
ReleaseOrder::Sorted& ReleaseOrder::Sorted::operator=(Sorted&&) noexcept = default;
ReleaseOrder::Sorted::~Sorted() = default;

void ReleaseOrder::expect(std::string key) { expected_.insert(std::move(key)); }

bool ReleaseOrder::after(const Part& a, std::size_t i, const Part& b) {
    if (const int c = a.key(i).compare(b.key(b.next)); c != 0) return c > 0;
    if (const int c = a.items.display(i).compare(b.items.display(b.next)); c != 0) return c > 0;
    // Displays alike keep the order of a walk on one thread; within a part, its own order.
    return a.place > b.place;
}

void ReleaseOrder::add(Sorted sorted, const std::string* expected) {
    if (expected != nullptr) {
        if (const auto at = expected_.find(*expected); at != expected_.end()) expected_.erase(at);
    }
    if (sorted.part_->items.empty()) return;
    heads_.push_back(std::move(sorted.part_));
    std::ranges::push_heap(heads_, heap_after);
}

void ReleaseOrder::release(ItemList& out) {
    release_below(expected_.empty() ? nullptr : &*expected_.begin(), out);
}

bool ReleaseOrder::can_release() const {
    if (heads_.empty()) return false;
    const Part& first = *heads_.front();
    return expected_.empty() || first.key(first.next) < *expected_.begin();
}

void ReleaseOrder::release_all(ItemList& out) {
    expected_.clear();
    release_below(nullptr, out);
}

void ReleaseOrder::release_below(const std::string* bound, ItemList& out) {
    const auto held = [&](const Part& part, std::size_t i) { return bound != nullptr && part.key(i) >= *bound; };
    while (!heads_.empty()) {
        if (held(*heads_.front(), heads_.front()->next)) return;
        std::ranges::pop_heap(heads_, heap_after);
        std::unique_ptr<Part> part = std::move(heads_.back());
        heads_.pop_back();
        // Parts rarely overlap: this one goes for as long as it stays ahead of the others.
        const Part* rival = heads_.empty() ? nullptr : heads_.front().get();
        std::size_t end = part->next + 1;
        while (end < part->items.size() && !held(*part, end) && (rival == nullptr || !after(*part, end, *rival))) ++end;
        out.append_range(part->items, part->next, end);
        part->next = end;
        if (end == part->items.size()) continue;
        heads_.push_back(std::move(part));
        std::ranges::push_heap(heads_, heap_after);
    }
}

}  // namespace kestrix::scan
