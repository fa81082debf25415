#include "cli/help_blocks.h"

namespace kestrix::testing {

// POSIX paths, as a Linux user writes them; a terminal here shows UTF-8 without being told.
const std::string_view examples_want =
    "Examples:\n"
    "  kestrix folder ~/data/batch_2026-11 -r -o report.csv\n"
    "  kestrix file ~/data/housing_v3.xktc\n"
    "  kestrix file ~/projects/housing.ktl\n"
    "  kestrix folder ~/data -r\n"
    "\n"
    "Options: run \"kestrix folder --help\" or \"kestrix file --help\".\n";

const std::string_view report_note_end_want = "BOM).\n";

}  // namespace kestrix::testing
