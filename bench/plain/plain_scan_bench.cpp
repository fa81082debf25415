// Prints how fast a plain text file's two whole-file scans run: the line scan of the encoded-block
// search and the backward search for an end record, each against a library call that reads the
// same bytes once (memchr, memrchr, memcpy) in the same run. Not a test: nothing passes or fails.
#include "zipcheck/data/encoded.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/end_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace zc = kestrix::zipcheck;
using Clock = std::chrono::steady_clock;

namespace {

// Lines like those of a project file, as the XML corpus of bench/compare writes them.
zc::Bytes project_text(std::size_t n) {
    std::mt19937 gen(7);
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project>\n";
    while (text.size() < n)
        text += "  <item id=\"" + std::to_string(gen() % 1000000) + "\" name=\"part-" + std::to_string(gen() % 10000) +
                "\" value=\"0." + std::to_string(100000 + gen() % 900000) + "\"/>\n";
    text.resize(n);
    text.back() = '\n';
    zc::Bytes out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

zc::Bytes random_bytes(std::size_t n) {
    std::mt19937 gen(11);
    zc::Bytes out(n);
    for (std::byte& b : out) b = static_cast<std::byte>(gen());
    return out;
}

// Best of five rounds, in GB/s of `bytes_per_call`.
double best_rate(std::size_t bytes_per_call, const std::function<void()>& call) {
    constexpr int calls = 4000;
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) call();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(bytes_per_call) * calls / s / 1e9);
    }
    return best;
}

volatile std::size_t sink;  // keeps every result alive

void row(const char* what, double rate, double reference) {
    std::printf("  %-44s %6.2f GB/s  %5.2f x the reference's time\n", what, rate, reference / rate);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (const std::size_t len : {4'096uz, 32'768uz, 60'000uz}) {
        const zc::Bytes text = project_text(len);
        std::printf("== %zu bytes of project-file text, in cache\n", len);

        const double lines = best_rate(len, [&] { sink = find_encoded_payload(text).has_value(); });
        const double forward = best_rate(len, [&] { sink = std::memchr(text.data(), '\t', text.size()) != nullptr; });
        row("find_encoded_payload, every line", lines, forward);
        row("memchr of a byte that is not there (reference)", forward, forward);

        zc::MemorySource src{std::span<const std::byte>(text)};
        const double tail = best_rate(len, [&] { sink = locate_end_record(src).has_value(); });
#if defined(__GLIBC__)
        const double backward = best_rate(len, [&] { sink = memrchr(text.data(), 0x06, text.size()) != nullptr; });
#else
        const double backward = forward;
#endif
        row("locate_end_record, the whole tail", tail, backward);
        row("memrchr of a byte that is not there (reference)", backward, backward);

        zc::Bytes copy(len);
        const double copying = best_rate(len, [&] {
            std::memcpy(copy.data(), text.data(), len);
            sink = std::to_integer<std::size_t>(copy[len / 2]);
        });
        std::printf("  %-44s %6.2f GB/s\n", "memcpy of the same bytes", copying);

        // Binary data holds the signature's last byte once in 256 bytes: the search stops at each.
        const zc::Bytes noise = random_bytes(len);
        zc::MemorySource noise_src{std::span<const std::byte>(noise)};
        const double noisy_tail = best_rate(len, [&] { sink = locate_end_record(noise_src).has_value(); });
        row("locate_end_record, random bytes", noisy_tail, copying);
        std::printf("  (reference: memcpy of as many bytes)\n\n");
    }
    return 0;
}
