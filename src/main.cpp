#include "cli/command_line.h"

#ifdef KESTRIX_GUI
#include "gui/window.h"
#endif

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Any argument at all, even an empty one, means the command line; the window is never touched then.
    if (argc > 1) return kestrix::cli::run_command_line(std::vector<std::string>(argv, argv + argc));
#ifdef KESTRIX_GUI
    return kestrix::gui::run_window();
#else
    std::fputs("kestrix: this build has no window; run \"kestrix --help\" for the command line\n", stderr);
    return 1;
#endif
}
