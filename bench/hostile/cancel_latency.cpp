// How long the engine takes to stop once the cancel flag is set: for each file, the check runs
// on a worker thread, the flag goes up after a delay, and the time until check_file returns is
// the latency. The uncancelled run comes first, so that a delay past its end is not counted.
//   cancel_latency FILE...
#include "zipcheck/check.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <variant>

using namespace kestrix::zipcheck;
using Clock = std::chrono::steady_clock;

namespace {

const char* outcome_name(const CheckOutcome& outcome) {
    if (std::holds_alternative<Findings>(outcome)) return "findings";
    if (std::holds_alternative<Unreadable>(outcome)) return "unreadable";
    if (std::holds_alternative<NotSupported>(outcome)) return "not supported";
    return "cancelled";
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void measure(const std::filesystem::path& path) {
    const bool container = is_container_name(path.filename().string());
    std::atomic<bool> never{false};
    (void)check_file(path, container, never);  // warms the page cache
    const auto full_start = Clock::now();
    const CheckOutcome full = check_file(path, container, never);
    const double full_ms = ms_since(full_start);
    std::printf("%s: uncancelled %.0f ms (%s)\n", path.filename().c_str(), full_ms, outcome_name(full));

    for (const int delay_ms : {20, 100, 300, 600, 1000, 1500, 2000}) {
        if (delay_ms >= full_ms) break;
        std::atomic<bool> cancel{false};
        Clock::time_point ended;
        auto check = std::async(std::launch::async, [&] {
            CheckOutcome outcome = check_file(path, container, cancel);
            ended = Clock::now();
            return outcome;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const auto raised = Clock::now();
        cancel.store(true);
        const CheckOutcome outcome = check.get();
        if (ended < raised) {
            std::printf("  cancel after %5d ms: the check had already ended (%s)\n", delay_ms, outcome_name(outcome));
            continue;
        }
        const double latency = std::chrono::duration<double, std::milli>(ended - raised).count();
        std::printf("  cancel after %5d ms: stopped in %7.2f ms (%s)\n", delay_ms, latency, outcome_name(outcome));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: cancel_latency FILE...\n", stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) measure(argv[i]);
    return 0;
}
