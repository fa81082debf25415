/*
 * Stores each item as a small record of offsets into shared buffers, one for displays and one for
 * folder parts and names. Offsets stay right when a buffer grows and moves, which pointers would
 * not. Adding appends bytes, and joining two lists copies the buffers and shifts the offsets by
 * the sizes they had before. Reading goes through view, which points into the buffers, so a view
 * must not be used after its list changes. The index operator copies the item out instead.
 */
#include "scan/file_list.h"

#include <algorithm>
#include <limits>
#include <ranges>
#include <stdexcept>

namespace kestrix::scan {

const std::string& display_of(const ScanItem& item) {
    if (const auto* file = std::get_if<FileItem>(&item)) return file->display;
    return std::get<ListingFailure>(item).display;
}

std::filesystem::path::string_type ItemView::path() const {
    std::filesystem::path::string_type joined;
    joined.reserve(prefix.size() + name_len);
    joined.append(prefix);
    joined.append(name, name_len);
    return joined;
}

namespace {

template <typename To>
To narrow(std::size_t n) {
    // Four thousand million items or bytes of one display: beyond anything a file system lists.
    if (n > std::numeric_limits<To>::max()) throw std::length_error("file list too long");
    return static_cast<To>(n);
}

}  // namespace

ItemList::ItemList(std::initializer_list<ScanItem> items) {
    for (const ScanItem& item : items) push_back(item);
}

void ItemList::push_back(const ScanItem& item) {
    if (const auto* file = std::get_if<FileItem>(&item))
    {
        const NativeView path = file->path;
        // The clamp keeps substr from throwing when name_at lies past the end; the name is then
        // empty and the whole path is the prefix.
        const std::size_t name_at = std::min(file->name_at, path.size());
        add_file(path.substr(0, name_at), path.substr(name_at), file->display, file->special);
    }
    else
        add_failure(std::get<ListingFailure>(item).display);
}

std::uint32_t ItemList::folder_of(NativeView prefix) {
    // Files come folder by folder, so the folder part is nearly always the last one kept.
    if (!folders_.empty()) {
        const Folder& last = folders_.back();
        // Only the last folder is compared. Files from folders A, B and A again keep three
        // entries, which costs some bytes but still gives the right paths.
        if (NativeView(natives_).substr(last.at, last.len) == prefix) return narrow<std::uint32_t>(folders_.size() - 1);
    }
    folders_.push_back(Folder{.at = natives_.size(), .len = prefix.size()});
    natives_.append(prefix);
    return narrow<std::uint32_t>(folders_.size() - 1);
}

void ItemList::add(Packed packed, std::string_view display) {
    packed.text_at = text_.size();
    packed.text_len = narrow<std::uint32_t>(display.size());
    text_.append(display);
    // The zero is not part of text_len. A name read from the end of the display relies on it as
    // its terminator, and append_range counts it when it copies a span.
    text_.push_back('\0');
    items_.push_back(packed);
}

void ItemList::add_file(NativeView prefix, NativeView name, std::string_view display, bool special) {
    Packed packed{.kind = special ? Kind::special_file : Kind::file};
    packed.folder = folder_of(prefix);
    packed.name_len = narrow<std::uint32_t>(name.size());
#ifndef _WIN32
    // Nearly every name is valid text, and then it is the end of the display already.
    if (display.size() >= name.size() && display.substr(display.size() - name.size()) == name) {
        // For the display "sub/a.ktl" and the name "a.ktl" nothing goes into natives_: view finds
        // the name 9 - 5 = 4 bytes into the display.
        packed.name_in_text = true;
        add(packed, display);
        return;
    }
#endif
    // Windows comes here for every file, because its path characters are wide and cannot share the
    // display's bytes. Elsewhere it is for names that differ from the end of their display.
    packed.name_at = natives_.size();
    natives_.append(name);
    natives_.push_back(0);
    add(packed, display);
}

void ItemList::add_failure(std::string_view display) { add(Packed{.kind = Kind::failure}, display); }

void ItemList::set(std::size_t i, const ScanItem& item) {
    ItemList one;
    one.push_back(item);
    // The new item's bytes go on the end; its record takes the old one's place.
    ItemList& self = *this;
    self.append_in_order(one, {0});
    // The new record was added last, so it is copied over the old one and the spare is removed.
    // The displays may then no longer lie in item order, which append_range needs of its source.
    items_[i] = items_.back();
    items_.pop_back();
}

template <typename Positions>
void ItemList::append_items(const ItemList& from, const Positions& positions) {
    // The bases are the sizes before anything is appended. The buffers of `from` are copied whole,
    // even when `positions` picks few items. `from` must be another list, since folders_ grows
    // while from.folders_ is being read.
    const std::uint64_t text_base = text_.size();
    const std::uint64_t native_base = natives_.size();
    const auto folder_base = narrow<std::uint32_t>(folders_.size());
    text_.append(from.text_);
    natives_.append(from.natives_);
    for (const Folder& f : from.folders_) folders_.push_back(Folder{.at = f.at + native_base, .len = f.len});
    for (const std::size_t i : positions) {
        Packed p = from.items_[i];
        // With 100 bytes of text here before the append, a display at 20 in `from` is now at 120.
        p.text_at += text_base;
        if (!p.name_in_text) p.name_at += native_base;
        // Failures are shifted as well, which does no harm because view never reads their folder.
        p.folder += folder_base;
        items_.push_back(p);
    }
}

void ItemList::append_in_order(const ItemList& from, const std::vector<std::size_t>& order) {
    items_.reserve(items_.size() + order.size());
    append_items(from, order);
}

void ItemList::append(const ItemList& from) { append_items(from, std::views::iota(std::size_t{0}, from.size())); }

void ItemList::append_range(const ItemList& from, std::size_t first, std::size_t last) {
    if (first >= last) return;
    // The displays of items added one after another lie one after another; the folder parts
    // and names that are not in the displays are few, and come whole.
    const std::uint64_t text_from = from.items_[first].text_at;
    const Packed& end = from.items_[last - 1];
    const std::uint64_t text_base = text_.size();
    const std::uint64_t native_base = natives_.size();
    const auto folder_base = narrow<std::uint32_t>(folders_.size());
    // Displays "a", "bc" and "d" start at 0, 2 and 5. For items 1 to before 3 the span starts at 2
    // and has 5 + 1 + 1 - 2 = 5 bytes, both closing zeros included.
    text_.append(from.text_, text_from, end.text_at + end.text_len + 1 - text_from);
    natives_.append(from.natives_);
    for (const Folder& f : from.folders_) folders_.push_back(Folder{.at = f.at + native_base, .len = f.len});
    for (std::size_t i = first; i < last; ++i) {
        Packed p = from.items_[i];
        p.text_at = p.text_at - text_from + text_base;
        if (!p.name_in_text) p.name_at += native_base;
        p.folder += folder_base;
        items_.push_back(p);
    }
}

void ItemList::reorder(const std::vector<std::size_t>& order) {
    std::vector<Packed> sorted;
    sorted.reserve(order.size());
    // The text stays where it was, so a list put in a new order no longer suits append_range as
    // its source.
    for (const std::size_t i : order) sorted.push_back(items_[i]);
    items_ = std::move(sorted);
}

void ItemList::clear() {
    text_.clear();
    natives_.clear();
    folders_.clear();
    items_.clear();
}

ItemView ItemList::view(std::size_t i) const {
    const Packed& p = items_[i];
    ItemView v{.failure = p.kind == Kind::failure, .special = p.kind == Kind::special_file, .display = display(i)};
    // A failure has no folder of its own and folders_ may be empty, so this must return before the
    // lookup.
    if (v.failure) return v;
    const Folder& f = folders_[p.folder];
    v.prefix = NativeView(natives_).substr(f.at, f.len);
#ifndef _WIN32
    if (p.name_in_text) {
        v.name = text_.data() + p.text_at + p.text_len - p.name_len;
        v.name_len = p.name_len;
        return v;
    }
#endif
    v.name = natives_.data() + p.name_at;
    v.name_len = p.name_len;
    return v;
}

ScanItem ItemList::operator[](std::size_t i) const {
    const ItemView v = view(i);
    if (v.failure) return ListingFailure{std::string(v.display)};
    return FileItem{.path = v.path(), .display = std::string(v.display), .name_at = v.prefix.size(), .special = v.special};
}

bool ItemList::operator==(const ItemList& other) const {
    if (size() != other.size()) return false;
    // Equal items can sit at different offsets in lists built in different ways, so the items are
    // compared as values and not as records.
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != other[i]) return false;
    return true;
}

}  // namespace kestrix::scan
