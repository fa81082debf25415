#pragma once

#include "scan/discovery.h"

namespace kestrix::scan {

/// `decide_file` for a file that the exclude list has already let through, by its name and
/// display alone: `counted` may still be the report file, which `is_report_file` tells apart.
[[nodiscard]] FileDecision decide_by_name(const FileFilter& filter, std::string_view display, std::string_view name);

/// Whether a file of this name could be the command line's report file; only then is its path
/// worth building and resolving.
[[nodiscard]] bool may_be_report_file(const FileFilter& filter, std::string_view name);

/// The command line's own report file, recognised by name first and then by its canonical path.
[[nodiscard]] bool is_report_file(const FileFilter& filter, const std::filesystem::path& path, std::string_view name);

}  // namespace kestrix::scan
