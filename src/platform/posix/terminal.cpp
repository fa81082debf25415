/*
 * Asks isatty about the descriptor behind a C stream.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace kestrix::platform {

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace kestrix::platform
