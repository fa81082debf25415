#pragma once

#include <string>

namespace kestrix::testing {

struct ChildRun {
    unsigned long exit_code = 0;
    std::string out;
    std::string err;
};

/// Starts a program with this exact command line (UTF-16, possibly invalid) and collects what it
/// writes to its standard output and error through pipes.
[[nodiscard]] ChildRun run_child(const std::wstring& command_line);

/// One argument quoted so that the program's argument parser gives it back unchanged.
[[nodiscard]] std::wstring quote_argument(const std::wstring& arg);

}  // namespace kestrix::testing
