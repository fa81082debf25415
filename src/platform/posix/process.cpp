#include "platform/process.h"

namespace kestrix::platform {

std::vector<std::string> argument_list(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void prepare_standard_streams() {}

}  // namespace kestrix::platform
