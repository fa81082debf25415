#pragma once

#ifndef _WIN32
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::testing {

/// What the program wrote to each of its two terminals, byte for byte (raw terminals: no line
/// feed becomes CR LF), and how it ended.
struct TerminalRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

/// Runs the program with standard output and standard error each on a pseudo-terminal of its
/// own; with `out_on_terminal` false, standard output goes to a pipe instead.
[[nodiscard]] TerminalRun run_on_terminals(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                           bool out_on_terminal = true);

}  // namespace kestrix::testing
#endif
