// How much the kestrix command adds per small file to what the engine itself spends: discovery,
// file details, the report rows with their flushes, and the process start spread over the files.
// Usage: cli_bench [files] [rounds] [sample ...]
// Defaults: 5000 files, 5 rounds, and two samples: examples/housing_v3.xktc (410 bytes) and a
// generated data file of 16 stored XML entries of 4 KiB. Every file of a run is a copy of one
// sample. Rounds are interleaved so that a change of load on the machine touches every figure
// alike, and the best of each counts.

#include "archive_writer.h"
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

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the command
// runs in the benchmark's own environment.
extern char** environ;

namespace {

// A file that cannot be opened gives an empty string, because an iterator on a failed stream
// already equals the end. main therefore tests only for empty.
std::string read_sample(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A data file as a project keeps many of: a few XML parts, stored.
fs::path make_xml_sample(const fs::path& dir) {
    const fs::path path = dir / "parts.xktc";
    kestrix::bench::ArchiveWriter writer(path);
    for (int part = 0; part < 16; ++part) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<part>\n";
        // Stopping 40 bytes early keeps a part within 4 KiB. The last row starts at 4,055 bytes at
        // most and is no longer than 33, and the closing tag adds 8: 4,055 + 33 + 8 = 4,096.
        for (int i = 0; xml.size() < 4096 - 40; ++i)
            xml += "  <value index=\"" + std::to_string(i) + "\">" + std::to_string(i * 37 % 1000) + "</value>\n";
        xml += "</part>\n";
        writer.add("part" + std::to_string(part) + ".xml", xml);
    }
    writer.finish();
    return path;
}

std::vector<fs::path> make_files(const fs::path& dir, int count, const std::string& bytes) {
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        auto path = dir / ("scan" + std::to_string(i) + ".xktc");
        // The temporary stream is closed at the end of this statement, so the bytes are on their
        // way to the file before the path is moved into the list.
        std::ofstream(path, std::ios::binary) << bytes;
        files.push_back(std::move(path));
    }
    return files;
}

template <typename F>
double seconds_of(F&& run) {
    // A steady clock is not moved by adjustments of the system time, so a difference cannot come
    // out negative.
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Checks the files one after another in a plain loop. The count of verdicts is read after the
// timing, so the results are used, and a sum below the number of files is reported without
// stopping the run.
double engine_seconds(const std::vector<fs::path>& files) {
    const std::atomic<bool> cancel{false};
    std::size_t checked = 0;
    const double seconds = seconds_of([&] {
        for (const auto& f : files) {
            // Whether a file counts as a container is decided from its name alone, and inside the
            // timed part, so that cost belongs to the engine's figure.
            const bool container = kestrix::zipcheck::is_container_name(f.filename().string());
            checked += kestrix::zipcheck::verdict(kestrix::zipcheck::check_file(f, container, cancel)).has_value();
        }
    });
    if (checked != files.size()) std::fprintf(stderr, "cli_bench: only %zu files had a verdict\n", checked);
    return seconds;
}

// The scan driver that the command line runs around the engine, with nothing written.
double driver_seconds(const fs::path& dir) {
    const std::atomic<bool> cancel{false};
    // The request is built before the clock starts. Only discovery and the check run are timed,
    // and the empty callback drops each result, so this figure can be subtracted to leave the cost
    // of rows.
    const kestrix::report::Request request{.mode = kestrix::report::Mode::folder, .path = dir.string(),
                                           .include = "*.*", .exclude = "", .recursive = false};
    return seconds_of([&] {
        const auto list = kestrix::scan::collect_files(request, std::nullopt, cancel);
        if (!list) std::fprintf(stderr, "cli_bench: discovery failed\n");
        if (list) (void)kestrix::scan::run_checks(*list, [](std::size_t, std::size_t, const auto&) {}, cancel);
    });
}

// The whole command as a user runs it, its text report going nowhere.
double command_seconds(const fs::path& dir, const fs::path* csv) {
    // posix_spawn does not search PATH, so KESTRIX_PROGRAM has to be a usable path to the program.
    std::vector<std::string> args = {KESTRIX_PROGRAM, "folder", dir.string()};
    if (csv != nullptr) {
        args.push_back("-o");
        args.push_back(csv->string());
    }
    // These pointers lead into the strings of args. Adding an argument after this point could move
    // the strings and leave argv dangling, so args must be complete first.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections are carried out in the child only, so the benchmark's own output and
    // messages still appear.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double seconds = seconds_of([&] {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cli_bench: cannot start %s\n", argv[0]);
            std::exit(1);
        }
        int status = 0;
        // Waiting inside the timed part makes the figure cover the whole life of the process, from
        // spawn to exit.
        waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

// Best times in seconds. 1e9 is far above any real run, so the first round replaces it.
struct Best {
    double engine = 1e9, driver = 1e9, start = 1e9, text = 1e9, csv = 1e9;
};

// Needs at least one file, because the folder to scan is taken from the first path. main ensures
// this by refusing a count of zero or less.
Best measure(const fs::path& root, const std::vector<fs::path>& files, int rounds) {
    const fs::path dir = files.front().parent_path();
    const fs::path empty = root / "empty";
    // The report and the empty folder lie beside the batch, not in it, so that writing a report
    // does not add a file to the next scan.
    const fs::path csv = root / "report.csv";
    fs::create_directories(empty);
    (void)engine_seconds(files);  // warm the file cache
    Best best;
    for (int r = 0; r < rounds; ++r) {
        best.engine = std::min(best.engine, engine_seconds(files));
        best.driver = std::min(best.driver, driver_seconds(dir));
        best.start = std::min(best.start, command_seconds(empty, nullptr));
        best.text = std::min(best.text, command_seconds(dir, nullptr));
        best.csv = std::min(best.csv, command_seconds(dir, &csv));
    }
    return best;
}

void print(const Best& b, int count) {
    // Seconds for the whole batch become microseconds per file: 0.05 s over 5,000 files is 10 us.
    const auto us = [count](double seconds) { return seconds * 1e6 / count; };
    const auto line = [&](const char* name, double seconds) {
        std::printf("  %-30s %8.1f ms  %7.2f us/file\n", name, seconds * 1e3, us(seconds));
    };
    line("engine in process", b.engine);
    line("discovery + check run, no rows", b.driver);
    // This line has no figure per file, because starting up on an empty folder does not grow with
    // the count.
    std::printf("  %-30s %8.1f ms\n", "kestrix start, empty folder", b.start * 1e3);
    line("kestrix folder (text)", b.text);
    line("kestrix folder -o csv", b.csv);
    std::printf("  besides the engine, per file:   all of it          start left out     rows written alone\n");
    // With total 100 ms, engine 60, driver 70, start 10 and 5,000 files: all is 40 ms (8 us, 40%),
    // running is 30 ms (6 us, 30%) and rows is 20 ms (4 us, 20%). Each percentage is a share of
    // the command's total, not of the engine's time.
    for (const auto& [name, total] : {std::pair{"text", b.text}, std::pair{"csv", b.csv}}) {
        const double all = total - b.engine;
        const double running = total - b.start - b.engine;
        const double rows = total - b.start - b.driver;
        std::printf("  %-30s %5.2f us = %4.1f%%   %5.2f us = %4.1f%%   %5.2f us = %4.1f%%\n", name, us(all),
                    100.0 * all / total, us(running), 100.0 * running / total, us(rows), 100.0 * rows / total);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which the test below turns into the usage
    // message.
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: cli_bench [files] [rounds] [sample ...]\n");
        return 1;
    }
    // The process id keeps runs at the same time in separate folders.
    const fs::path root = fs::temp_directory_path() / ("kestrix-cli-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::vector<fs::path> samples;
    for (int i = 3; i < argc; ++i) samples.emplace_back(argv[i]);
    if (samples.empty()) {
        samples.push_back(fs::path(KESTRIX_SOURCE_DIR) / "examples" / "housing_v3.xktc");
        // The generated sample lies in root rather than in the batch folder, since that folder is
        // deleted after each sample and this one is read later.
        samples.push_back(make_xml_sample(root));
    }

    int status = 0;
    for (const auto& sample_path : samples) {
        const std::string sample = read_sample(sample_path);
        // A bad sample is skipped and the rest are still measured, but the exit status stays 1.
        if (sample.empty()) {
            std::fprintf(stderr, "cli_bench: %s is empty or cannot be read\n", sample_path.c_str());
            status = 1;
            continue;
        }
        const fs::path dir = root / "batch";
        const auto files = make_files(dir, count, sample);
        std::printf("%d copies of %s (%zu bytes), best of %d rounds\n", count, sample_path.filename().c_str(),
                    sample.size(), rounds);
        print(measure(root, files, rounds), count);
        fs::remove_all(dir);
    }
    std::error_code ec;
    // With an error code this overload reports a failure instead of throwing, so a failed cleanup
    // does not change the exit status.
    fs::remove_all(root, ec);
    return status;
}
