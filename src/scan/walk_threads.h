#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrix::scan {

/// Runs `work` on the caller's thread and on up to `extra` more, and returns when every one of
/// them has returned. A thread the system cannot give is not an error: fewer threads read the
/// same folders.
template <class Work>
void run_on_walk_threads(std::size_t extra, Work work) {
    std::vector<std::jthread> threads;
    threads.reserve(extra);
    for (std::size_t i = 0; i < extra; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
}

}  // namespace kestrix::scan
