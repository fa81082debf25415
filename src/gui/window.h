#pragma once

namespace kestrix::gui {

/// Opens the window on the embedded page and runs it until the window is closed; a check
/// still running then is abandoned. When the window cannot start, prints
/// "error while running Kestrix Guard: <error>" on stderr and returns non-zero.
[[nodiscard]] int run_window();

}  // namespace kestrix::gui
