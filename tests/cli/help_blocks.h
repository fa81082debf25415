#pragma once

#include <string_view>

namespace kestrix::testing {

// The parts of the help that differ by platform: the examples name that platform's paths, and
// the report note ends with the console advice only where a console needs it. Each platform's
// twin defines them (help_blocks.cpp here, win32/help_blocks.cpp for Windows).

/// The examples block after the top-level help, with its final line end.
extern const std::string_view examples_want;
/// The end of the report note that closes every help page, with its final line end.
extern const std::string_view report_note_end_want;

}  // namespace kestrix::testing
