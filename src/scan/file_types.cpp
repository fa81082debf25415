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
    if (text::ascii_iequals(ext, project_extension)) return true;
    return std::ranges::any_of(data_extensions, [ext](std::string_view e) { return text::ascii_iequals(ext, e); });
}

bool looks_like_project_folder(std::string_view name) {
    const std::string lower = text::to_lower(name);
    return std::ranges::any_of(project_folder_prefixes,
                               [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

}  // namespace kestrix::scan
