#include "scan/path_text.h"

#include "text/utf8.h"

namespace kestrix::scan {

std::filesystem::path os_path(std::string_view typed) {
#ifdef _WIN32
    // Requests carry UTF-8; the wide API needs it converted, not read as the ANSI code page.
    return std::filesystem::path(std::u8string(typed.begin(), typed.end()));
#else
    return std::filesystem::path(std::string(typed));
#endif
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return text::decode_lossy(path.native());
#endif
}

std::string join_display(std::string_view parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out.append(parent);
    out.push_back(display_separator);
    out.append(name);
    return out;
}

}  // namespace kestrix::scan
