#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kestrix::scan {

/// What an entry of a folder is, without following links.
enum class EntryKind { file, folder, link, unknown };  // unknown: its details could not be read

/// One entry as the listing hands it over; `name` is valid text (invalid bytes shown as U+FFFD),
/// `path` keeps the real bytes.
struct EntryView {
    const std::filesystem::path& path;
    std::string_view name;
    EntryKind kind;
};

struct ListingStatus {
    bool opened = false;
    bool complete = false;  // false when reading stopped partway (or the visitor stopped it)
};

/// Hands every entry of `folder` to `visit` in the file system's order, until `visit` returns false.
/// Nothing is collected first, so that a large folder costs no copies of its entries.
[[nodiscard]] ListingStatus for_each_entry(const std::filesystem::path& folder,
                                           const std::function<bool(const EntryView&)>& visit);

}  // namespace kestrix::scan
