#pragma once

#include <span>
#include <string>

namespace kestrix::cli {

/// Runs the kestrix command on the process's arguments, program path first, and returns the exit code
/// (0 to 4). Writes the report and messages; never ends the process itself.
[[nodiscard]] int run_command_line(std::span<const std::string> args);

}  // namespace kestrix::cli
