/*
 * Does nothing on POSIX, so a window start keeps its terminal.
 */
#include "platform/console.h"

namespace kestrix::platform {

void leave_console_of_our_own() {}

}  // namespace kestrix::platform
