#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::scan {

/// One entry of a folder, typed without following links.
struct FolderEntry {
    enum class Kind { file, folder, link, unknown };  // unknown: its details could not be read
    std::filesystem::path path;
    std::string name;  // as text
    Kind kind = Kind::file;
};

struct FolderListing {
    std::vector<FolderEntry> entries;  // in the file system's order
    bool opened = false;
    bool complete = false;  // false when reading stopped partway; the entries read so far stay
};

[[nodiscard]] FolderListing list_folder(const std::filesystem::path& folder);

/// Files (and everything else that is no folder) before folders, each in listing order.
void files_first(std::vector<FolderEntry>& entries);

}  // namespace kestrix::scan
