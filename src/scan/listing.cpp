#include "scan/listing.h"

#include "platform/os_path.h"
#include "text/utf8.h"

#include <algorithm>
#include <string>

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

EntryKind kind_of(const fs::directory_entry& entry) {
    // Most file systems report the type with the name, so this costs no extra call.
    std::error_code ec;
    const bool link = entry.is_symlink(ec);
    if (ec) return EntryKind::unknown;
    if (link) return EntryKind::link;
    const bool folder = entry.is_directory(ec);
    if (ec) return EntryKind::unknown;
    return folder ? EntryKind::folder : EntryKind::file;
}

#ifndef _WIN32
bool is_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
#endif

}  // namespace

ListingStatus for_each_entry(const fs::path& folder, const std::function<bool(const EntryView&)>& visit) {
    ListingStatus status;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return status;
    status.opened = true;
    std::string lossy;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::path& path = it->path();
#ifdef _WIN32
        lossy = platform::display_text(path.filename());
        const std::string_view name = lossy;
#else
        // The last component, read straight from the path rather than built as a path of its own.
        const std::string_view native = path.native();
        std::string_view name = native.substr(native.rfind('/') + 1);
        if (!is_ascii(name)) {
            lossy = text::decode_lossy(name);
            name = lossy;
        }
#endif
        if (!visit(EntryView{.path = path, .name = name, .kind = kind_of(*it)})) return status;
    }
    status.complete = !ec;
    return status;
}

}  // namespace kestrix::scan
