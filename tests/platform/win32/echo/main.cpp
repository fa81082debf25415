// Prints the argument list as the platform layer hands it on, one argument a line in hex,
// then a line with two line feeds, so a test can see both the bytes and the line ends.
#include "platform/process.h"

#include <cstdio>

int main(int argc, char** argv) {
    kestrix::platform::prepare_standard_streams();
    for (const auto& arg : kestrix::platform::argument_list(argc, argv)) {
        for (const unsigned char c : arg) std::printf("%02x", c);
        std::printf("\n");
    }
    std::printf("end\n\n");
    return 0;
}
