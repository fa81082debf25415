#include "scan/file_types.h"

#include "text/case.h"

#include <algorithm>

namespace kestrix::scan {

std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    return name.substr(dot + 1);
}

bool is_project_name(std::string_view name) { return text::ascii_iequals(extension_of(name), project_extension); }

bool is_supported_name(std::string_view name) {
    const std::string_view ext = extension_of(name);
    // Every file of a walk comes here: the lengths rule out nearly every row before any letter is folded.
    const auto same = [ext](std::string_view e) { return e.size() == ext.size() && text::ascii_iequals(ext, e); };
    return same(project_extension) || std::ranges::any_of(data_extensions, same);
}

bool looks_like_project_folder(std::string_view name) {
    const std::string lower = text::to_lower(name);
    return std::ranges::any_of(project_folder_prefixes,
                               [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

}  // namespace kestrix::scan
