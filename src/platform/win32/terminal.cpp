#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

namespace kestrix::platform {

bool is_terminal(std::FILE* stream) {
    // _isatty also answers true for the NUL device; a console has a console mode.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace kestrix::platform
