#include "scan/scan_error.h"

#include "text/utf8.h"

namespace kestrix::scan {

namespace {

struct MessageOf {
    std::string operator()(const NotFound& e) const { return "Path not found or not readable: " + text::decode_lossy(e.path); }
    std::string operator()(const NotAFolder& e) const { return "Not a folder: " + text::decode_lossy(e.path); }
    std::string operator()(const NotAFile& e) const { return "Not a file: " + text::decode_lossy(e.path); }
    std::string operator()(const InvalidPattern& e) const { return "Invalid pattern " + e.detail; }
};

}  // namespace

std::string message(const ScanError& error) { return std::visit(MessageOf{}, error); }

}  // namespace kestrix::scan
