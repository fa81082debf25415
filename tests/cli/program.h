#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::testing {

/// Where the program's standard output goes.
enum class Stdout {
    captured,
    closed,       // no file descriptor 1 at all
    broken_pipe,  // a pipe whose reader has already gone
    full_device,  // every write fails for lack of space
};

struct RunOptions {
    std::filesystem::path cwd{};
    /// Another name for the program, e.g. a link to it; empty for the program itself.
    std::filesystem::path program{};
    Stdout out = Stdout::captured;
    /// Start the program with no file descriptor 2 at all.
    bool stderr_closed = false;
    /// When the tests run as root, run the program as an ordinary user, so that missing
    /// permissions take effect; that user runs a copy of the program in the temporary folder.
    bool unprivileged = false;
    /// What the program reads on its standard input; without it the input is the test's own.
    std::optional<std::string> in{};
};

struct ProgramRun {
    int exit_code = -1;  // -1 when a signal ended the program
    int signal = 0;
    std::string out;
    std::string err;
};

/// Runs the kestrix program with these arguments (the program path is added) and no display,
/// so that nothing of a window can appear.
[[nodiscard]] ProgramRun run_kestrix(const std::vector<std::string>& args, const RunOptions& options = {});

/// Starts the program with its output discarded and returns at once.
[[nodiscard]] int start_kestrix(const std::vector<std::string>& args, const RunOptions& options = {});

/// Waits for a started program; gives its exit code, or -signal when a signal ended it.
[[nodiscard]] int wait_for(int pid);

/// Lets an unprivileged run of the program read and write this folder.
void open_to_everyone(const std::filesystem::path& folder);

}  // namespace kestrix::testing
