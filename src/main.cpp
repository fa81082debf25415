#include "cli/command_line.h"
#include "platform/console.h"
#include "platform/process.h"

#ifdef KESTRIX_GUI
#include "platform/window_module.h"
#endif

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    kestrix::platform::prepare_standard_streams();
    // Any argument at all, even an empty one, means the command line; the window is never touched then.
    const std::vector<std::string> args = kestrix::platform::argument_list(argc, argv);
    if (args.size() > 1) return kestrix::cli::run_command_line(args);
#ifdef KESTRIX_GUI
    kestrix::platform::leave_console_of_our_own();
    auto ran = kestrix::platform::run_window_module();
    if (!ran) {
        std::fputs(("error while running Kestrix Guard: " + ran.error() + "\n").c_str(), stderr);
        return 1;
    }
    return *ran;
#elif defined(_WIN32)
    // The window's WebView2 shell is not part of this build: fail the way a window start fails.
    std::fputs("error while running Kestrix Guard: this build has no window (it needs Microsoft Edge WebView2); "
               "run \"kestrix --help\" for the command line\n",
               stderr);
    return 1;
#else
    std::fputs("kestrix: this build has no window; run \"kestrix --help\" for the command line\n", stderr);
    return 1;
#endif
}
