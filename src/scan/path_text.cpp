/*
 * Hands path conversions to the platform layer and joins display text itself as plain characters.
 */
#include "scan/path_text.h"

#include "platform/os_path.h"

namespace kestrix::scan {

std::filesystem::path os_path(std::string_view typed) { return platform::path_from_string(typed); }

std::string path_text(const std::filesystem::path& path) { return platform::display_text(path); }

std::string join_display(std::string_view parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    std::string out;
    // The exact final size, so at most one allocation: "ab" and "c" need 2 + 1 + 1 = 4.
    out.reserve(parent.size() + 1 + name.size());
    out.append(parent);
    out.push_back(display_separator);
    out.append(name);
    return out;
}

}  // namespace kestrix::scan
