// How much the kestrix command adds per small file to what the engine itself spends:
// discovery, sizes, the report rows with their flushes, the summary and the process start.
// Usage: cli_bench [files] [rounds] [sample]   (defaults 5000, 5 and examples/housing_v3.xktc;
// the best round counts; every file is a copy of the sample)

#include "report/request.h"
#include "scan/check_run.h"
#include "scan/discovery.h"
#include "zipcheck/check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

std::string read_sample(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<fs::path> make_files(const fs::path& dir, int count, const std::string& bytes) {
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        auto path = dir / ("scan" + std::to_string(i) + ".xktc");
        std::ofstream(path, std::ios::binary) << bytes;
        files.push_back(std::move(path));
    }
    return files;
}

double engine_seconds(const std::vector<fs::path>& files) {
    const std::atomic<bool> cancel{false};
    const auto start = Clock::now();
    std::size_t checked = 0;
    for (const auto& f : files) {
        const bool container = kestrix::zipcheck::is_container_name(f.filename().string());
        const auto outcome = kestrix::zipcheck::check_file(f, container, cancel);
        checked += kestrix::zipcheck::verdict(outcome).has_value();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (checked != files.size()) std::fprintf(stderr, "cli_bench: only %zu files had a verdict\n", checked);
    return seconds;
}

// The two halves of the scan driver that the command line runs around the engine.
double discovery_seconds(const fs::path& dir) {
    const std::atomic<bool> cancel{false};
    const kestrix::report::Request request{.mode = kestrix::report::Mode::folder, .path = dir.string(),
                                           .include = "*.*", .exclude = "", .recursive = false};
    const auto start = Clock::now();
    const auto list = kestrix::scan::collect_files(request, std::nullopt, cancel);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!list) std::fprintf(stderr, "cli_bench: discovery failed\n");
    return seconds;
}

double check_run_seconds(const fs::path& dir) {
    const std::atomic<bool> cancel{false};
    const kestrix::report::Request request{.mode = kestrix::report::Mode::folder, .path = dir.string(),
                                           .include = "*.*", .exclude = "", .recursive = false};
    const auto list = kestrix::scan::collect_files(request, std::nullopt, cancel);
    if (!list) return 0;
    const auto start = Clock::now();
    (void)kestrix::scan::run_checks(*list, [](std::size_t, std::size_t, const auto&) {}, cancel);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole command as a user runs it, its text report going nowhere.
double command_seconds(const fs::path& dir, bool csv) {
    std::vector<std::string> args = {KESTRIX_PROGRAM, "folder", dir.string()};
    if (csv) {
        args.push_back("-o");
        args.push_back((dir.parent_path() / "report.csv").string());
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cli_bench: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

template <typename F>
double best_of(int rounds, F measure) {
    double best = measure();
    for (int i = 1; i < rounds; ++i) best = std::min(best, measure());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path sample_path =
        argc > 3 ? fs::path(argv[3]) : fs::path(KESTRIX_SOURCE_DIR) / "examples" / "housing_v3.xktc";
    const std::string sample = read_sample(sample_path);
    if (sample.empty() || count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: cli_bench [files] [rounds] [sample file]; the sample must not be empty\n");
        return 1;
    }

    const fs::path root = fs::temp_directory_path() / ("kestrix-cli-bench-" + std::to_string(getpid()));
    const fs::path dir = root / "batch";
    fs::create_directories(dir);
    const auto files = make_files(dir, count, sample);

    (void)engine_seconds(files);  // warm the file cache
    const double engine = best_of(rounds, [&] { return engine_seconds(files); });
    const double discovery = best_of(rounds, [&] { return discovery_seconds(dir); });
    const double check_run = best_of(rounds, [&] { return check_run_seconds(dir); });
    const double text = best_of(rounds, [&] { return command_seconds(dir, false); });
    const double csv = best_of(rounds, [&] { return command_seconds(dir, true); });

    std::printf("files: %d copies of %s (%zu bytes), best of %d rounds\n", count, sample_path.filename().c_str(),
                sample.size(), rounds);
    const auto line = [count](const char* name, double seconds) {
        std::printf("%-22s %8.1f ms  %7.2f us/file\n", name, seconds * 1e3, seconds * 1e6 / count);
    };
    line("engine in process", engine);
    line("discovery in process", discovery);
    line("check run in process", check_run);
    for (const auto& [name, total] : {std::pair{"kestrix folder (text)", text}, std::pair{"kestrix folder -o csv", csv}}) {
        const double own = total - engine;
        std::printf("%-22s %8.1f ms  %7.2f us/file  own cost %6.2f us/file = %5.1f%% of the run\n", name,
                    total * 1e3, total * 1e6 / count, own * 1e6 / count, 100.0 * own / total);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
