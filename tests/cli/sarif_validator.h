#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrix::testing {

/// What the official SARIF validator says about a log, with its rules for the SARIF standard and
/// for GitHub's code scanning: its lines of errors, empty when the log is valid. Nothing when the validator is not installed (scripts/setup.sh installs it).
[[nodiscard]] std::optional<std::string> sarif_errors(const std::filesystem::path& log);

}  // namespace kestrix::testing
