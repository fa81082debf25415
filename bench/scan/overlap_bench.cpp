// The walk beside the checks against the walk alone, on a tree given on the command line: the
// checks do nothing (the file is opened and its size read, as in a run, then the engine is
// left out), so what the overlap costs the walk shows without the engine's work. A third
// figure is the whole run with the engine, each figure the median of its runs, taken in turn.
//   overlap_bench DIR [RUNS] [JOBS] [--only-beside]   (the last for a profiler: that run alone)
#include "scan/check_run.h"
#include "scan/discovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Figure {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::size_t items = 0;
};

template <typename F>
void measure(Figure& figure, F&& run) {
    const double cpu_before = cpu_seconds();
    const auto start = Clock::now();
    figure.items = run();
    figure.wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    figure.cpu.push_back(cpu_seconds() - cpu_before);
}

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: overlap_bench DIR [RUNS] [JOBS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::size_t jobs = argc > 3 ? static_cast<std::size_t>(std::max(2, std::atoi(argv[3])))
                                      : std::max<std::size_t>(kestrix::scan::default_jobs(), 2);
    const kestrix::report::Request request{.mode = kestrix::report::Mode::folder,
                                           .path = argv[1],
                                           .include = "*.*",
                                           .exclude = "",
                                           .recursive = true};
    const std::atomic<bool> cancel{false};
    auto folder = kestrix::scan::prepare_folder_request(request, std::nullopt);
    if (!folder) {
        std::fprintf(stderr, "overlap_bench: not a folder: %s\n", argv[1]);
        return 2;
    }
    const kestrix::scan::EngineCheck nothing = [](kestrix::scan::OpenedFile&, bool, const std::atomic<bool>&,
                                                  kestrix::zipcheck::PoolSeat) {
        return kestrix::zipcheck::CheckOutcome(kestrix::zipcheck::Findings{});
    };
    const auto walk_alone = [&] {
        auto list = kestrix::scan::collect_files(request, std::nullopt, cancel);
        if (!list) std::abort();
        return list->items.size();
    };
    const auto overlapped = [&](const kestrix::scan::EngineCheck& engine) {
        kestrix::scan::FileList list;
        const kestrix::scan::RunOptions options{.jobs = jobs, .engine = engine, .keep_rows = false};
        const auto result = kestrix::scan::check_while_listing(*folder, list, {}, cancel, options, false);
        return *result.total;
    };
    if (argc > 4 && std::string(argv[4]) == "--only-beside") {
        for (int i = 0; i < runs; ++i) (void)overlapped(nothing);
        return 0;
    }
    Figure alone;
    Figure beside;
    Figure whole;
    for (int i = 0; i <= runs; ++i) {  // the first round warms the cache and is left out
        Figure a, b, c;
        measure(i == 0 ? a : alone, walk_alone);
        measure(i == 0 ? b : beside, [&] { return overlapped(nothing); });
        measure(i == 0 ? c : whole, [&] { return overlapped({}); });
    }
    std::printf("%zu items, %zu workers, %d runs each in turn (medians)\n", alone.items, jobs, runs);
    std::printf("walk alone                    %7.3f s wall %7.3f s cpu\n", median(alone.wall), median(alone.cpu));
    std::printf("walk beside checks of nothing %7.3f s wall %7.3f s cpu\n", median(beside.wall), median(beside.cpu));
    std::printf("walk beside the engine        %7.3f s wall %7.3f s cpu\n", median(whole.wall), median(whole.cpu));
    return 0;
}
