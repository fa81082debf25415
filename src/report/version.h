#pragma once

#include <string>

namespace kestrix::report {

/// "2026-12-08" for 2026.12.8: the major number, then minor and patch padded to two digits.
[[nodiscard]] std::string version_text(unsigned major, unsigned minor, unsigned patch);

/// The version of this build as the window and `kestrix --version` show it, made once.
[[nodiscard]] const std::string& program_version();

/// The same version as major.minor.patch, for reports that want a semantic version.
[[nodiscard]] std::string semantic_version();

}  // namespace kestrix::report
