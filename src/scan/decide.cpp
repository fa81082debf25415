/*
 * Sorts each file a folder check meets into dropped, listed or counted. Exclude patterns come
 * first, then the file's type and the include patterns. The report test comes last, since it may
 * have to resolve a path.
 */
#include "scan/decide.h"

#include "platform/os_path.h"
#include "scan/file_types.h"
#include "text/case.h"

namespace kestrix::scan {

namespace fs = std::filesystem;

bool may_be_report_file(const FileFilter& filter, std::string_view name) {
    return filter.report && text::ascii_iequals(name, filter.report->name);
}

bool is_report_file(const FileFilter& filter, const fs::path& path, std::string_view name) {
    // Names first: canonicalising every file would cost a system call each.
    if (!may_be_report_file(filter, name)) return false;
    const auto canonical = platform::canonical_path(path);
    // A path that cannot be resolved is taken as not the report, so its file stays counted.
    return canonical && *canonical == filter.report->canonical;
}

FileDecision decide_by_name(const FileFilter& filter, std::string_view display, std::string_view name) {
    // The type goes before the include patterns, so a file of another type is counted even when no
    // include pattern matches it.
    if (!is_supported_name(name)) return FileDecision::counted;
    if (!filter.include.empty && !filter.include.matches(name, display)) return FileDecision::dropped;
    return is_project_name(name) ? FileDecision::listed_project : FileDecision::listed;
}

FileDecision decide_file(const FileFilter& filter, const fs::path& path, std::string_view display,
                         std::string_view name) {
    if (!filter.exclude.empty && filter.exclude.matches(name, display)) return FileDecision::dropped;
    const FileDecision decision = decide_by_name(filter, display, name);
    if (decision == FileDecision::counted && is_report_file(filter, path, name)) return FileDecision::dropped;
    return decision;
}

}  // namespace kestrix::scan
