#include "scan/file_list.h"

#include "text/utf8.h"

#include <algorithm>

namespace kestrix::scan {

const std::string& display_of(const ScanItem& item) {
    if (const auto* file = std::get_if<FileItem>(&item)) return file->display;
    return std::get<ListingFailure>(item).display;
}

std::string display_bytes(const ScanItem& item) {
#ifndef _WIN32
    // The display is the lossy text of the path's last components, as many as it has.
    if (const auto* file = std::get_if<FileItem>(&item)) {
        const std::string_view path = file->path;
        const auto parts = static_cast<std::size_t>(std::ranges::count(file->display, '/')) + 1;
        std::size_t start = path.size();
        for (std::size_t slashes = 0; start > 0; --start)
            if (path[start - 1] == '/' && ++slashes == parts) break;
        const std::string_view tail = path.substr(start);
        if (text::decode_lossy(tail) == file->display) return std::string(tail);
    }
#endif
    return display_of(item);
}

}  // namespace kestrix::scan
