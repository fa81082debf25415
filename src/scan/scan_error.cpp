#include "scan/scan_error.h"

#include "scan/path_text.h"
#include "text/terminal_text.h"

namespace kestrix::scan {

namespace {

// The path as typed, shown the way the system's names are: on Windows an unpaired surrogate is
// one U+FFFD, not one for each of its bytes.
std::string as_typed(const std::string& path) { return path_text(os_path(path)); }

// On Windows the typed path came from UTF-16, whose unpaired surrogates have no bytes to show.
std::string quoted(const std::string& path) {
#ifdef _WIN32
    return text::terminal_quoted(as_typed(path));
#else
    return text::terminal_quoted(path);
#endif
}

struct MessageOf {
    PathShown shown;
    [[nodiscard]] std::string path(const std::string& typed) const {
        return shown == PathShown::terminal_quoted ? quoted(typed) : as_typed(typed);
    }
    std::string operator()(const NotFound& e) const { return "Path not found or not readable: " + path(e.path); }
    std::string operator()(const NotAFolder& e) const { return "Not a folder: " + path(e.path); }
    std::string operator()(const NotAFile& e) const { return "Not a file: " + path(e.path); }
    std::string operator()(const InvalidPattern& e) const { return "Invalid pattern " + e.detail; }
};

}  // namespace

std::string message(const ScanError& error, PathShown shown) { return std::visit(MessageOf{shown}, error); }

}  // namespace kestrix::scan
