// Discovery walks, types, filters and sorts every file of a folder tree; find only lists it.
// The goal is discovery within 1.3 times find's time on the same (cached) tree.
#include "scan/discovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int top_folders = 100;
constexpr int sub_folders = 10;
constexpr int files_per_folder = 100;  // 100 x 10 x 100 = 100,000 files

// Mostly data files, some of other types, one project file without folders per folder.
std::string file_name(int i) {
    if (i == 0) return "project.ktl";
    if (i % 5 == 0) return "notes " + std::to_string(i) + ".txt";
    return "Scan_" + std::to_string(i) + ".xktc";
}

void make_tree(const fs::path& root) {
    for (int t = 0; t < top_folders; ++t) {
        for (int s = 0; s < sub_folders; ++s) {
            const fs::path folder = root / ("batch" + std::to_string(t)) / ("part " + std::to_string(s));
            fs::create_directories(folder);
            for (int f = 0; f < files_per_folder; ++f) std::ofstream(folder / file_name(f)).put('x');
        }
    }
}

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
}

// User and system time of this process, so that a profile can tell the system's share from ours.
struct CpuMs {
    double user = 0;
    double system = 0;
    double page_faults = 0;  // first touches of fresh memory count as system time
};

CpuMs cpu_ms(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return {.user = ms(usage.ru_utime), .system = ms(usage.ru_stime), .page_faults = static_cast<double>(usage.ru_minflt)};
}

template <typename F>
double time_ms(F&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // For a profiler: only discovery, run after run, with nothing of find's in the profile.
    const bool discovery_only = argc > 2 && std::string_view(argv[2]) == "--discovery-only";
    std::random_device seed;
    const fs::path root = fs::temp_directory_path() / ("kestrix-discovery-bench-" + std::to_string(seed()));
    std::printf("building %d files in %s ...\n", top_folders * sub_folders * files_per_folder, root.c_str());
    make_tree(root);

    const std::string find_command = "find '" + root.string() + "' > /dev/null";
    const kestrix::report::Request request{.mode = kestrix::report::Mode::folder,
                                           .path = root.string(),
                                           .include = "*.*",
                                           .exclude = "",
                                           .recursive = true};
    const std::atomic<bool> cancel{false};

    std::size_t listed = 0;
    std::size_t others = 0;
    // The list outlives the timed call: releasing it is its user's cost, as find's output is not find's.
    std::expected<kestrix::scan::FileList, kestrix::scan::ScanError> kept;
    const auto discover = [&] {
        kept = kestrix::scan::collect_files(request, std::nullopt, cancel);
        if (!kept) std::abort();
        listed = kept->items.size();
        others = kept->other_types;
    };
    const auto run_find = [&] {
        if (std::system(find_command.c_str()) != 0) std::abort();
    };

    // One untimed pass each, so that both see the same warm cache.
    discover();
    if (discovery_only) {
        std::vector<double> ms;
        CpuMs spent;
        for (int i = 0; i < runs; ++i) {
            kept = kestrix::scan::FileList{};
            const CpuMs before = cpu_ms();
            ms.push_back(time_ms(discover));
            const CpuMs after = cpu_ms();
            spent.user += after.user - before.user;
            spent.system += after.system - before.system;
            spent.page_faults += after.page_faults - before.page_faults;
        }
        std::printf("discovery alone: median %.1f ms, best %.1f ms over %d runs; each %.1f ms user, %.1f ms system, %.0f page faults\n",
                    median(ms), std::ranges::min(ms), runs, spent.user / runs, spent.system / runs, spent.page_faults / runs);
        std::error_code ec;
        fs::remove_all(root, ec);
        return 0;
    }
    run_find();
    std::vector<double> find_ms;
    std::vector<double> discovery_ms;
    // Processor time, which waiting for a processor on a busy machine does not inflate.
    double find_cpu = 0;
    double discovery_cpu = 0;
    const auto cpu_total = [](const CpuMs& c) { return c.user + c.system; };
    for (int i = 0; i < runs; ++i) {
        const double children_before = cpu_total(cpu_ms(RUSAGE_CHILDREN));
        find_ms.push_back(time_ms(run_find));
        find_cpu += cpu_total(cpu_ms(RUSAGE_CHILDREN)) - children_before;
        kept = kestrix::scan::FileList{};
        const double self_before = cpu_total(cpu_ms());
        discovery_ms.push_back(time_ms(discover));
        discovery_cpu += cpu_total(cpu_ms()) - self_before;
    }

    // The best run shows the cost with the least interference from other work on the machine.
    const double f = median(find_ms);
    const double d = median(discovery_ms);
    const double f_best = std::ranges::min(find_ms);
    const double d_best = std::ranges::min(discovery_ms);
    std::printf("listed %zu files, %zu of other types; %d runs each\n", listed, others, runs);
    std::printf("            median     best   processor (mean)\n");
    std::printf("find       %6.1f ms %6.1f ms %6.1f ms\n", f, f_best, find_cpu / runs);
    std::printf("discovery  %6.1f ms %6.1f ms %6.1f ms\n", d, d_best, discovery_cpu / runs);
    std::printf("ratio      %6.2f    %6.2f    %6.2f    (goal: at most 1.30)\n", d / f, d_best / f_best,
                discovery_cpu / find_cpu);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
