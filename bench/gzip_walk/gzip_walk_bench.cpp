// Prints what the walk over a gzip member's blocks costs on its own: the member is read once,
// then walked `runs` times in pieces of `piece` bytes, as the inflater beside it would feed it.
// Not a test: nothing here passes or fails.
#include "zipcheck/data/gzip_blocks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace zc = kestrix::zipcheck;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gzip_walk_bench FILE.gz [runs] [piece]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || file.empty()) {
        std::fprintf(stderr, "gzip_walk_bench: cannot read %s\n", argv[1]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::size_t piece = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 65'536;
    const auto member = std::as_bytes(std::span(file));
    int followed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
        const auto check = std::make_unique<zc::GzipBlockCheck>();
        bool sound = true;
        for (std::size_t at = 0; at < member.size() && sound; at += piece)
            sound = check->feed(member.subspan(at, std::min(piece, member.size() - at)));
        followed += sound && check->finish();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d of %d walks followed the member to its end, %.2f ms a walk, %.0f MB/s\n", followed, runs,
                1e3 * s / runs, runs * static_cast<double>(member.size()) / s / 1e6);
    return followed == runs ? 0 : 1;
}
