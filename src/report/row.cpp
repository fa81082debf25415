/*
 * Derives report values from rows and names: a location's entry names, the text for findings left
 * out, and a file's type.
 */
#include "report/row.h"

#include "text/case.h"

namespace kestrix::report {

std::vector<std::string> location_entries(const FindingDetail& detail) {
    if (!detail.entries.empty()) return detail.entries;
    // The joint the engine puts between an archive and the entries inside it.
    constexpr std::string_view joint = " > ";
    std::string_view location = detail.location;
    std::vector<std::string> entries;
    if (location.empty()) return entries;
    // Each turn takes the name before the first joint and drops both, which leaves the innermost
    // name for the end.
    for (auto at = location.find(joint); at != std::string_view::npos; at = location.find(joint)) {
        entries.emplace_back(location.substr(0, at));
        location.remove_prefix(at + joint.size());
    }
    entries.emplace_back(location);
    return entries;
}

std::string left_out_text(const ResultRow& row) {
    if (row.details_left_out == 0) return {};
    return (row.left_out_at_least ? "at least " : "") + std::to_string(row.details_left_out) + " more findings";
}

std::string file_type_of(std::string_view file) {
#ifdef _WIN32
    const auto slash = file.find_last_of("/\\");
#else
    const auto slash = file.rfind('/');
#endif
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    const auto dot = name.rfind('.');
    // In ".." the last dot is at 1, so the test for a leading dot misses it and the name needs its
    // own.
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    return text::to_upper(name.substr(dot + 1));
}

}  // namespace kestrix::report
