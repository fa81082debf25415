#pragma once

#include "scan/glob.h"
#include "scan/scan_error.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::scan {

/// One compiled pattern list. Patterns with a "/" match the display path (relative to the
/// checked folder, "/" as separator), the others the last name only.
struct PatternSet {
    std::vector<Glob> names;
    std::vector<Glob> paths;
    bool empty = true;  // the list held no pattern at all

    [[nodiscard]] bool matches(std::string_view name, std::string_view display) const;
};

/// The report file of a command-line run, so that discovery does not count it.
struct ReportIdentity {
    std::string name;
    std::filesystem::path canonical;
};

struct FileFilter {
    PatternSet include;
    PatternSet exclude;
    std::optional<ReportIdentity> report;
};

/// Compiles both lists (separated by ";") for a check of `folder`. Absolute patterns must
/// lie inside the folder and become relative to it.
[[nodiscard]] std::expected<FileFilter, ScanError> compile_filter(std::string_view include,
                                                                  std::string_view exclude,
                                                                  std::string_view folder);

/// The folder as absolute patterns are compared with it: absolute, "/" separators,
/// no trailing "/", lower-cased.
[[nodiscard]] std::string folder_key(std::string_view folder);

}  // namespace kestrix::scan
