#pragma once

#include "platform/folder_listing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::scan {

/// What an entry of a folder is, without following links.
using EntryKind = platform::EntryType;

/// One entry as the listing hands it over: `name` is valid text (invalid bytes shown as U+FFFD),
/// valid until the next entry is read.
struct EntryView {
    std::string_view name;
    EntryKind kind;
    bool special = false;  // a pipe, socket or device by the listing's word
};

/// The entries of one folder in the file system's order. An entry's path is built only when
/// asked for, since most entries of a walk are never opened, and then straight from the real
/// name, with nothing to parse but the path itself.
class FolderReader {
public:
    explicit FolderReader(const std::filesystem::path& folder);

    [[nodiscard]] bool opened() const { return listing_.has_value(); }
    /// The next entry, or none at the end of the folder (or of what could be read of it).
    [[nodiscard]] std::optional<EntryView> next();
    /// The path of the entry that `next` handed out last: the folder's path joined with its real name.
    [[nodiscard]] std::filesystem::path path() const { return std::filesystem::path(native_path()); }
    /// That path as the system's string, for a path to be made later.
    [[nodiscard]] std::filesystem::path::string_type native_path() const;
    /// The two parts of `native_path`: the folder's, and the entry's real name.
    [[nodiscard]] platform::NativeName prefix() const { return prefix_; }
    [[nodiscard]] platform::NativeName native_name() const { return native_; }
    /// False when reading stopped at an error (or the folder could not be opened).
    [[nodiscard]] bool complete() const { return listing_ && !listing_->failed(); }

private:
    std::optional<platform::FolderListing> listing_;
    std::filesystem::path::string_type prefix_;  // the folder's path as its entries' paths begin
    platform::NativeName native_;                // the real name of the current entry
    std::string lossy_;                          // its text, when that is not the name itself
};

}  // namespace kestrix::scan
