#include "scan/scan_error.h"

#include "scan/path_text.h"

namespace kestrix::scan {

namespace {

// The path as typed, shown the way the system's names are: on Windows an unpaired surrogate is
// one U+FFFD, not one for each of its bytes.
std::string as_typed(const std::string& path) { return path_text(os_path(path)); }

struct MessageOf {
    std::string operator()(const NotFound& e) const { return "Path not found or not readable: " + as_typed(e.path); }
    std::string operator()(const NotAFolder& e) const { return "Not a folder: " + as_typed(e.path); }
    std::string operator()(const NotAFile& e) const { return "Not a file: " + as_typed(e.path); }
    std::string operator()(const InvalidPattern& e) const { return "Invalid pattern " + e.detail; }
};

}  // namespace

std::string message(const ScanError& error) { return std::visit(MessageOf{}, error); }

}  // namespace kestrix::scan
