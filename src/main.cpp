#include "cli/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Any argument at all, even an empty one, means the command line; the window is never touched then.
    if (argc > 1) return kestrix::cli::run_command_line(std::vector<std::string>(argv, argv + argc));
    std::fputs("kestrix: the window is not available in this build; "
               "run \"kestrix --help\" for the command line\n",
               stderr);
    return 1;
}
