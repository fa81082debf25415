#pragma once

#include <cstdint>

namespace kestrix::platform {

enum class ConsoleChoice { stay, detach };

/// What a window start does with its console, given how many processes share it: a console
/// that only this process uses was made just for it (a start from Explorer or a shortcut) and
/// would stay open beside the window; none at all, or one shared with a shell, is left alone.
[[nodiscard]] ConsoleChoice console_choice(std::uint32_t attached_processes);

/// Asks the system how many processes share this console and detaches when `console_choice`
/// says so. Nothing to do where a window started from a launcher has no console of its own.
void leave_console_of_our_own();

}  // namespace kestrix::platform
