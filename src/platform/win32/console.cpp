#include "platform/console.h"

#include <windows.h>

namespace kestrix::platform {

void leave_console_of_our_own() {
    // Room for two: whether anybody besides us shares the console is all that matters.
    DWORD ids[2] = {};
    const DWORD count = ::GetConsoleProcessList(ids, 2);
    if (console_choice(count) == ConsoleChoice::detach) ::FreeConsole();
}

}  // namespace kestrix::platform
