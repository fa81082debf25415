#include "cli/command_line.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/window_module.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

// "kestrix window [PATH...]" opens the window on paths, as the desktop entry starts it with the
// files a file manager hands over. A word of its own keeps every other argument list the
// command line's: "folder" and "file" stay exactly as they are, and so does an empty argument.
constexpr std::string_view window_word = "window";

[[nodiscard]] std::span<const std::string> window_paths(const std::vector<std::string>& args) {
    std::span<const std::string> paths(args);
    paths = paths.subspan(2);
    // Paths may begin with "-": "--" before them is taken as the usual end of options.
    if (!paths.empty() && paths.front() == "--") paths = paths.subspan(1);
    return paths;
}

[[nodiscard]] int run_window(std::span<const std::string> paths) {
#ifdef KESTRIX_GUI
    kestrix::platform::leave_console_of_our_own();
    auto ran = kestrix::platform::run_window_module(paths);
    if (!ran) {
        std::fputs(("error while running Kestrix Guard: " + ran.error() + "\n").c_str(), stderr);
        return 1;
    }
    return *ran;
#elif defined(_WIN32)
    (void)paths;
    // The window's WebView2 shell is not part of this build: fail the way a window start fails.
    std::fputs("error while running Kestrix Guard: this build has no window (it needs Microsoft Edge WebView2); "
               "run \"kestrix --help\" for the command line\n",
               stderr);
    return 1;
#else
    (void)paths;
    std::fputs("kestrix: this build has no window; run \"kestrix --help\" for the command line\n", stderr);
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    kestrix::platform::prepare_standard_streams();
    // Any argument at all, even an empty one, means the command line; the window is never touched then.
    const std::vector<std::string> args = kestrix::platform::argument_list(argc, argv);
    if (args.size() == 1) return run_window({});
    if (args[1] == window_word) return run_window(window_paths(args));
    return kestrix::cli::run_command_line(args);
}
