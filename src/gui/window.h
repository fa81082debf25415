#pragma once

#include <string>
#include <vector>

namespace kestrix::gui {

/// Opens the window on the embedded page and runs it until the window is closed; a check
/// still running then is abandoned. Given paths, the window checks them at once; when a window
/// of this program is open already, the paths go to it and this call returns. When the window
/// cannot start, prints "error while running Kestrix Guard: <error>" on stderr and returns non-zero.
[[nodiscard]] int run_window(const std::vector<std::string>& paths);

}  // namespace kestrix::gui
