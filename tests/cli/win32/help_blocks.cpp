/*
 * Holds the wording expected on Windows for two help passages: the examples, with drive letters
 * and backslashes, and the end of a note that tells PowerShell users how to keep umlauts.
 */
#include "cli/help_blocks.h"

namespace kestrix::testing {

const std::string_view examples_want =
    "Examples:\n"
    "  kestrix folder D:\\Data\\Batch_2026-11 -r -o report.csv\n"
    "  kestrix file D:\\Data\\housing_v3.xktc\n"
    "  kestrix file D:\\Projects\\housing.ktl\n"
    "  kestrix folder D:\\Data -r\n"
    "\n"
    "Options: run \"kestrix folder --help\" or \"kestrix file --help\".\n";

const std::string_view report_note_end_want =
    "BOM). In PowerShell, first run\n"
    "[Console]::OutputEncoding = [Text.Encoding]::UTF8 so umlauts survive on stdout.\n";

}  // namespace kestrix::testing
