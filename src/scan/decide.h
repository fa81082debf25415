#pragma once

#include "scan/discovery.h"

namespace kestrix::scan {

/// `decide_file` for a file that the exclude list has already let through.
[[nodiscard]] FileDecision decide_included_file(const FileFilter& filter, const std::filesystem::path& path,
                                                std::string_view display, std::string_view name);

/// The command line's own report file, recognised by name first and then by its canonical path.
[[nodiscard]] bool is_report_file(const FileFilter& filter, const std::filesystem::path& path, std::string_view name);

}  // namespace kestrix::scan
