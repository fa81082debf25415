/*
 * Picks detach for exactly one attached process; 0 stays, like 2.
 */
#include "platform/console.h"

namespace kestrix::platform {

ConsoleChoice console_choice(std::uint32_t attached_processes) {
    return attached_processes == 1 ? ConsoleChoice::detach : ConsoleChoice::stay;
}

}  // namespace kestrix::platform
