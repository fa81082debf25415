#include "scan/file_list.h"

namespace kestrix::scan {

const std::string& display_of(const ScanItem& item) {
    if (const auto* file = std::get_if<FileItem>(&item)) return file->display;
    return std::get<ListingFailure>(item).display;
}

}  // namespace kestrix::scan
