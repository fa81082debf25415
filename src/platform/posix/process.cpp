#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrix::platform {

std::vector<std::string> argument_list(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void prepare_standard_streams() {
    // A descriptor 0 to 2 that the caller closed would be handed to the next file we open, and the
    // report file would then receive our messages. Hold each such slot with /dev/null, opened for
    // reading only, so that writes to a closed standard output still fail as they did.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

}  // namespace kestrix::platform
