#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrix::scan {

/// A file to check. `path` is the request's path joined with what was found below it, as the
/// system spells it; `display` is the text the user sees (valid UTF-8, platform separators).
struct FileItem {
    std::filesystem::path::string_type path;
    std::string display;
    /// Where the file's own name begins in `path`: the run opens it in the folder before it.
    std::size_t name_at = 0;
    /// The listing said a pipe, socket or device: it is looked up, never opened.
    bool special = false;

    bool operator==(const FileItem&) const = default;
};

/// Something below the checked folder that could not be listed; it becomes an unreadable row.
struct ListingFailure {
    std::string display;

    bool operator==(const ListingFailure&) const = default;
};

using ScanItem = std::variant<FileItem, ListingFailure>;

[[nodiscard]] const std::string& display_of(const ScanItem& item);

using NativeView = std::basic_string_view<std::filesystem::path::value_type>;

/// One item of an `ItemList` as it is stored, without a copy: `prefix` is the folder's part of
/// the path, `name` the rest, ending in a zero (for the system's calls).
struct ItemView {
    bool failure = false;
    bool special = false;
    std::string_view display;
    NativeView prefix;
    const std::filesystem::path::value_type* name = nullptr;
    std::size_t name_len = 0;

    /// The whole path, made on request.
    [[nodiscard]] std::filesystem::path::string_type path() const;
};

/// The items of a list, kept compact: a list may hold millions. The displays lie one after
/// another in one text, the paths as a folder part kept once for all its files in a row (in
/// list order they come folder by folder) and a name, and each item is a record of offsets.
/// Items read back as `ScanItem` values, or in place through `view`.
class ItemList {
public:
    class const_iterator;

    ItemList() = default;
    ItemList(std::initializer_list<ScanItem> items);

    void push_back(const ScanItem& item);
    template <typename... Args>
    void emplace_back(Args&&... args) { push_back(ScanItem(std::forward<Args>(args)...)); }
    /// A file whose path is the folder part `prefix` followed by `name`.
    void add_file(NativeView prefix, NativeView name, std::string_view display, bool special);
    void add_failure(std::string_view display);
    /// Replaces an item; the old one's bytes stay until the list goes.
    void set(std::size_t i, const ScanItem& item);
    /// Moves the items of `from` onto the end, in the order of `order` (positions in `from`).
    void append_in_order(const ItemList& from, const std::vector<std::size_t>& order);
    /// Copies the items of `from` onto the end, in their order.
    void append(const ItemList& from);
    /// Copies the items of `from` from `first` to before `last` onto the end, in their order;
    /// `from` holds them as it was built, each added after the one before.
    void append_range(const ItemList& from, std::size_t first, std::size_t last);
    /// Puts the items in the order of `order` (every position once); only their records move.
    void reorder(const std::vector<std::size_t>& order);
    void clear();

    [[nodiscard]] std::size_t size() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    [[nodiscard]] std::string_view display(std::size_t i) const {
        return std::string_view(text_).substr(items_[i].text_at, items_[i].text_len);
    }
    [[nodiscard]] ItemView view(std::size_t i) const;
    [[nodiscard]] ScanItem operator[](std::size_t i) const;
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

    bool operator==(const ItemList& other) const;

private:
    enum class Kind : std::uint8_t { file, special_file, failure };
    struct Packed {
        std::uint64_t text_at = 0;
        std::uint64_t name_at = 0;  // in `natives_`
        std::uint32_t text_len = 0;
        std::uint32_t folder = 0;  // in `folders_`
        std::uint32_t name_len = 0;
        Kind kind = Kind::file;
        bool name_in_text = false;  // the name is the end of the display, which ends in a zero
    };
    struct Folder {
        std::uint64_t at = 0;
        std::uint64_t len = 0;
    };

    std::uint32_t folder_of(NativeView prefix);
    /// Copies the items of `from` at `positions` onto the end, in that order.
    template <typename Positions>
    void append_items(const ItemList& from, const Positions& positions);
    void add(Packed packed, std::string_view display);

    std::string text_;  // each display followed by a zero
    std::filesystem::path::string_type natives_;
    std::vector<Folder> folders_;
    std::vector<Packed> items_;
};

class ItemList::const_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ScanItem;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ScanItem;

    const_iterator() = default;
    const_iterator(const ItemList* list, std::size_t at) : list_(list), at_(at) {}
    ScanItem operator*() const { return (*list_)[at_]; }
    const_iterator& operator++() {
        ++at_;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator before = *this;
        ++at_;
        return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

private:
    const ItemList* list_ = nullptr;
    std::size_t at_ = 0;
};

inline ItemList::const_iterator ItemList::begin() const { return {this, 0}; }
inline ItemList::const_iterator ItemList::end() const { return {this, items_.size()}; }

struct FileList {
    ItemList items;
    std::size_t other_types = 0;  // files seen but of no supported type
};

}  // namespace kestrix::scan
