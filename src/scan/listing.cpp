#include "scan/listing.h"

#include "platform/os_path.h"
#include "text/utf8.h"

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

// The entries' paths begin as the folder joined with a name would. Here that means a separator
// unless the folder ends in one (or is empty); Windows has more cases ("C:" joins with no
// separator), which the path type itself knows.
fs::path::string_type entry_prefix(const fs::path& folder) {
#ifdef _WIN32
    fs::path::string_type joined = (folder / "x").native();
    joined.pop_back();
    return joined;
#else
    fs::path::string_type joined = folder.native();
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    return joined;
#endif
}

}  // namespace

FolderReader::FolderReader(const fs::path& folder) {
    auto listing = platform::FolderListing::open(folder);
    if (!listing) return;
    listing_.emplace(std::move(*listing));
    prefix_ = entry_prefix(folder);
}

std::optional<EntryView> FolderReader::next() {
    if (!listing_) return std::nullopt;
    const auto entry = listing_->next();
    if (!entry) return std::nullopt;
    native_ = entry->name;
#ifdef _WIN32
    lossy_ = platform::display_text(fs::path(native_));
    const std::string_view name = lossy_;
#else
    std::string_view name = native_;
    if (!text::is_ascii(name)) {
        lossy_ = text::decode_lossy(name);
        name = lossy_;
    }
#endif
    return EntryView{.name = name, .kind = entry->type, .special = entry->special};
}

fs::path::string_type FolderReader::native_path() const {
    fs::path::string_type joined;
    joined.reserve(prefix_.size() + native_.size());
    joined.append(prefix_);
    joined.append(native_);
    return joined;
}

}  // namespace kestrix::scan
