#pragma once

#include <string>
#include <variant>

namespace kestrix::scan {

// Paths are kept as the user typed them; the message makes them valid text.
struct NotFound {
    std::string path;
};
struct NotAFolder {
    std::string path;
};
struct NotAFile {
    std::string path;
};
struct InvalidPattern {
    std::string detail;
};

/// Why a request cannot be served at all.
using ScanError = std::variant<NotFound, NotAFolder, NotAFile, InvalidPattern>;

enum class PathShown {
    as_text,          // invalid sequences as U+FFFD, as the window and reports show names
    terminal_quoted,  // quoted and escaped for a terminal, with the path's own bytes
};

/// The text shown to the user, e.g. "Not a folder: D:\Data".
[[nodiscard]] std::string message(const ScanError& error, PathShown shown = PathShown::as_text);

}  // namespace kestrix::scan
