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
    part_->order = display_order(items);
    part_->items = std::move(items);
    part_->place = std::move(place);
    if (!part_->order.empty()) key_head(*part_);
}

ReleaseOrder::Sorted::Sorted(Sorted&&) noexcept = default;
ReleaseOrder::Sorted& ReleaseOrder::Sorted::operator=(Sorted&&) noexcept = default;
ReleaseOrder::Sorted::~Sorted() = default;

void ReleaseOrder::expect(std::string key) { expected_.insert(std::move(key)); }

void ReleaseOrder::key_head(Part& part) {
    part.head_key.clear();
    append_natural_key(part.head_key, part.items.display(part.order[part.next]));
}

bool ReleaseOrder::after(const Part& a, const Part& b) {
    if (const int c = a.head_key.compare(b.head_key); c != 0) return c > 0;
    const std::size_t ia = a.order[a.next];
    const std::size_t ib = b.order[b.next];
    if (const int c = a.items.display(ia).compare(b.items.display(ib)); c != 0) return c > 0;
    if (a.place != b.place) return a.place > b.place;
    return ia > ib;
}

void ReleaseOrder::add(Sorted sorted, const std::string* expected) {
    if (expected != nullptr) {
        if (const auto at = expected_.find(*expected); at != expected_.end()) expected_.erase(at);
    }
    if (sorted.part_->order.empty()) return;
    heads_.push_back(std::move(sorted.part_));
    std::ranges::push_heap(heads_, [](const auto& a, const auto& b) { return after(*a, *b); });
}

void ReleaseOrder::release(ItemList& out) {
    release_below(expected_.empty() ? nullptr : &*expected_.begin(), out);
}

void ReleaseOrder::release_all(ItemList& out) {
    expected_.clear();
    release_below(nullptr, out);
}

void ReleaseOrder::release_below(const std::string* bound, ItemList& out) {
    const auto heap_after = [](const auto& a, const auto& b) { return after(*a, *b); };
    while (!heads_.empty()) {
        if (bound != nullptr && heads_.front()->head_key >= *bound) return;
        std::ranges::pop_heap(heads_, heap_after);
        std::unique_ptr<Part> part = std::move(heads_.back());
        heads_.pop_back();
        // Parts rarely overlap: take from this one for as long as it stays ahead of the others.
        for (;;) {
            append_item(part->items, part->order[part->next], out);
            if (++part->next == part->order.size()) {
                part.reset();
                break;
            }
            key_head(*part);
            const bool held = bound != nullptr && part->head_key >= *bound;
            if (held || (!heads_.empty() && after(*part, *heads_.front()))) {
                heads_.push_back(std::move(part));
                std::ranges::push_heap(heads_, heap_after);
                if (held && heads_.front()->head_key >= *bound) return;
                break;
            }
        }
    }
}

}  // namespace kestrix::scan
