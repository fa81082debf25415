#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace kestrix::scan {

/// A file to check. `path` is the request's path joined with what was found below it, as the
/// system spells it: a list may hold a hundred thousand of them, and a path object splits and
/// stores every component, so the path is made when the file is opened. `display` is the text
/// the user sees (valid UTF-8, platform separators).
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

struct FileList {
    std::vector<ScanItem> items;
    std::size_t other_types = 0;  // files seen but of no supported type
};

}  // namespace kestrix::scan
