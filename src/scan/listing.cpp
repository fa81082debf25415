#include "scan/listing.h"

#include "scan/path_text.h"

#include <algorithm>

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

FolderEntry::Kind kind_of(const fs::directory_entry& entry) {
    // Most file systems report the type with the name, so this costs no extra call.
    std::error_code ec;
    const bool link = entry.is_symlink(ec);
    if (ec) return FolderEntry::Kind::unknown;
    if (link) return FolderEntry::Kind::link;
    const bool folder = entry.is_directory(ec);
    if (ec) return FolderEntry::Kind::unknown;
    return folder ? FolderEntry::Kind::folder : FolderEntry::Kind::file;
}

}  // namespace

FolderListing list_folder(const fs::path& folder) {
    FolderListing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return listing;
    listing.opened = true;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return listing;
        const fs::path& path = it->path();
        listing.entries.push_back({.path = path, .name = path_text(path.filename()), .kind = kind_of(*it)});
    }
    if (ec) return listing;
    listing.complete = true;
    return listing;
}

void files_first(std::vector<FolderEntry>& entries) {
    std::ranges::stable_partition(entries, [](const FolderEntry& e) { return e.kind != FolderEntry::Kind::folder; });
}

}  // namespace kestrix::scan
