#pragma once

#include <string>

namespace kestrix::report {

enum class Mode { folder, file };

/// One check to run, as the user gave it; discovery resolves the path.
struct Request {
    Mode mode = Mode::folder;
    std::string path;
    std::string include;  // patterns separated by ";", empty for every supported file
    std::string exclude;  // patterns separated by ";", empty for none
    bool recursive = false;

    bool operator==(const Request&) const = default;
};

}  // namespace kestrix::report
