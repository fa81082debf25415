// Prints the container layer's figures beside the plain file reads they are measured against:
// a 1 GiB container of stored entries against one signature pass in 8 MiB windows, 5,000 small
// containers against open + 64 KiB read + close, the peak memory of checking the large file, the
// latency of a cancel during its walk, and a walk over a million central entries.

#include "zipcheck/archive/walk.h"
#include "zipcheck/check.h"

#include "archive_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kestrix;
using bench::ArchiveWriter;
using bench::put16;
using bench::put32;

namespace {

constexpr std::uint64_t mib = 1u << 20;
// 8 MiB is 8,388,608 bytes. signature_pass moves on by this much per read, so a file of 1 GiB
// takes 128 windows, the number bench_cancel divides by.
constexpr std::uint64_t window = 8 * mib;

// The clock is steady, so a change of the system time during a measurement cannot bend a figure.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Random bytes hold the signature about once in 4 GiB, as real compressed payloads do.
std::string random_block(std::size_t n, std::uint32_t seed) {
    // The generator starts from the given seed, so the same size and seed give the same bytes in
    // every run and the figures compare like with like.
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    // Whole 8-byte words are filled and a remainder stays zero: for n = 1500, 187 words cover
    // 1,496 bytes and the last 4 bytes keep the '\0' they were made with.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(s.data() + i, &v, 8);
    }
    return s;
}

// Writes one 16 MiB block 64 times under different names, which gives 1 GiB of payload while only
// one block is generated. The caller removes the file.
fs::path make_large(const fs::path& dir) {
    const fs::path path = dir / "large.xktc";
    ArchiveWriter w(path);
    const std::string block = random_block(16 * mib, 7);
    for (int i = 0; i < 64; ++i) w.add(std::string("part_").append(std::to_string(i)).append(".bin"), block);
    w.finish();
    return path;
}

// The plain pass the container is measured against: 8 MiB windows, each searched for "PK\3\4".
double signature_pass(const fs::path& path, std::uint64_t* matches) {
    const auto start = Clock::now();
    std::ifstream in(path, std::ios::binary);
    // The 3 extra bytes overlap the next window. A signature that starts on the last byte of a
    // window has its other three bytes there, so it is found whole.
    std::string buf(window + 3, '\0');
    std::uint64_t found = 0, pos = 0;
    while (true) {
        in.seekg(static_cast<std::streamoff>(pos));
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // Only a file that is empty or cannot be read ends here, in the first round. After a full
        // read of window + 3 bytes at least 3 bytes are left for the next one.
        if (got == 0) break;
        const std::string_view hay(buf.data(), got);
        // A four-byte match in a full buffer of window + 3 bytes starts at window - 1 at the
        // latest, so the overlap never makes two windows count the same signature.
        for (auto at = hay.find("PK\x03\x04"); at != std::string_view::npos && at < window; at = hay.find("PK\x03\x04", at + 1))
            ++found;
        in.clear();
        // The step is the window and not the bytes read, which is what makes the last 3 bytes of
        // this read the first 3 of the next.
        pos += window;
        // A short read means the end of the file was reached, so no further window is needed.
        if (got < buf.size()) break;
    }
    *matches = found;
    return seconds_since(start);
}

// Times one check with a flag that stays false. The clock stops before the outcome is turned into
// a verdict and a name, and an outcome without a verdict is reported as "cancelled".
double check_once(const fs::path& path, std::string* status) {
    const std::atomic<bool> cancel{false};
    const auto start = Clock::now();
    const auto outcome = zipcheck::check_file(path, true, cancel);
    const double t = seconds_since(start);
    const auto v = zipcheck::verdict(outcome);
    *status = v ? std::string(report::info(*v).name) : "cancelled";
    return t;
}

void bench_large(const fs::path& large) {
    std::string status;
    std::uint64_t matches = 0;
    (void)signature_pass(large, &matches);  // warm the page cache for both
    // The starting value lies far above any real time, so the first round replaces it.
    double best_pass = 1e9, best_check = 1e9;
    // Pass and check take turns within each round, so a slow stretch of the machine does not fall
    // on one of them alone. The smallest time of each is kept.
    for (int round = 0; round < 3; ++round) {
        best_pass = std::min(best_pass, signature_pass(large, &matches));
        best_check = std::min(best_check, check_once(large, &status));
    }
    // The real file size is used, so the headers and the directory count towards the throughput
    // along with the 1 GiB of payload.
    const double gib = static_cast<double>(fs::file_size(large)) / (1024.0 * mib);
    std::printf("1 GiB container (64 stored entries of 16 MiB), best of 3, page cache warm:\n");
    std::printf("  plain 8 MiB-window signature pass  %7.3f s  (%.2f GiB/s, %llu matches)\n", best_pass,
                gib / best_pass, static_cast<unsigned long long>(matches));
    std::printf("  check_file                         %7.3f s  (%.2f GiB/s, status %s)\n", best_check,
                gib / best_check, status.c_str());
    std::printf("  ratio check / pass                 %7.2f   (goal: at most 1.25)\n", best_check / best_pass);
}

// The check runs in a forked child so that its peak is counted apart from this process. The child
// starts out with the parent's memory, so whatever the parent holds at the fork can raise the
// figure.
void bench_peak_memory(const fs::path& large) {
    const pid_t child = fork();
    if (child == 0) {
        std::string status;
        (void)check_once(large, &status);
        // _exit leaves without flushing the stdio buffers copied from the parent; a normal exit
        // could print their text a second time. The exit code carries the status back.
        _exit(status == "ok" ? 0 : 1);
    }
    int wstatus = 0;
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, so the wait has to
    // come before getrusage.
    waitpid(child, &wstatus, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // ru_maxrss is in KiB on Linux, so 65,536 prints as 64.0 MiB.
    std::printf("peak memory of a child process checking the 1 GiB container: %.1f MiB (goal: under 64 MiB)%s\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0, WEXITSTATUS(wstatus) == 0 ? "" : " [status not ok]");
}

void bench_cancel(const fs::path& large) {
    std::printf("cancel during the walk of the 1 GiB container:\n");
    std::uint64_t matches = 0;
    const double pass = signature_pass(large, &matches);
    // 1 GiB holds 128 windows of 8 MiB: a pass of 0.256 s gives 2.00 ms a window, a yardstick for
    // the latencies below.
    std::printf("  one 8 MiB window read and search takes about %.2f ms\n", pass * 1000.0 / 128.0);
    for (const int delay_ms : {5, 50, 100}) {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        // The worker writes finished and outcome without a lock. They may be read here only after
        // join, which orders those writes before the reads.
        Clock::time_point finished;
        zipcheck::CheckOutcome outcome;
        std::thread worker([&] {
            outcome = zipcheck::check_file(large, true, cancel);
            finished = Clock::now();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        // The time is taken just before the flag is set, so the latency includes the store itself
        // and is never understated.
        const auto set_at = Clock::now();
        cancel = true;
        worker.join();
        const bool cancelled = std::holds_alternative<zipcheck::Cancelled>(outcome);
        // A check that ended before the flag went up would give a negative time; it is shown as 0
        // and the text beside it says that it finished first.
        const double latency = finished > set_at ? std::chrono::duration<double>(finished - set_at).count() : 0.0;
        std::printf("  cancel after %3d ms: %s, ended %.2f ms after the flag was set\n", delay_ms,
                    cancelled ? "Cancelled" : "finished before the cancel", latency * 1000.0);
    }
}

// Writes 5,000 containers into dir, times three ways of going through them, then walks the same
// bytes from memory. The files stay until main removes the directory.
void bench_small(const fs::path& dir) {
    std::vector<fs::path> files;
    for (int i = 0; i < 5000; ++i) {
        const fs::path path = dir / (std::string("small_").append(std::to_string(i)).append(".xktc"));
        ArchiveWriter w(path);
        w.add("project.xml", "<?xml version=\"1.0\"?>\n<project id=\"" + std::to_string(i) + "\"/>\n");
        // The file's number is the seed, so the payloads differ from container to container.
        w.add("data/values.bin", random_block(1500, static_cast<std::uint32_t>(i)));
        w.add("data/notes.txt", std::string(400, 'n'));
        w.finish();
        files.push_back(path);
    }
    // One buffer serves all files, so its allocation is paid once a round and not once a file.
    const auto read_all = [&] {
        const auto start = Clock::now();
        std::string buf(64 * 1024, '\0');
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        }
        return seconds_since(start);
    };
    const auto check_all = [&] {
        const std::atomic<bool> cancel{false};
        const auto start = Clock::now();
        // Counts the files whose verdict is ok. A lower count is printed, since a check that stops
        // early on a bad file would make the time look better than it is.
        std::size_t ok = 0;
        for (const auto& f : files)
            ok += zipcheck::verdict(zipcheck::check_file(f, true, cancel)) == report::Status::ok;
        if (ok != files.size()) std::printf("  [only %zu of %zu were ok]\n", ok, files.size());
        return seconds_since(start);
    };
    // The same with the bare system calls, which cost less than a stream.
    const auto read_all_raw = [&] {
        const auto start = Clock::now();
        std::string buf(64 * 1024, '\0');
        for (const auto& f : files) {
            const int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
            // A file that does not open is skipped without a word, but its failed open still
            // counts in the time.
            if (fd < 0) continue;
            (void)!pread(fd, buf.data(), buf.size(), 0);
            close(fd);
        }
        return seconds_since(start);
    };
    (void)read_all();
    double best_read = 1e9, best_raw = 1e9, best_check = 1e9;
    for (int round = 0; round < 3; ++round) {
        best_read = std::min(best_read, read_all());
        best_raw = std::min(best_raw, read_all_raw());
        best_check = std::min(best_check, check_all());
    }
    std::printf("5,000 small containers (3 entries, about 2 KiB each), best of 3:\n");
    // Seconds become microseconds a file: 0.05 s for 5,000 files is 10.0 us.
    std::printf("  open + read 64 KiB + close (ifstream)     %7.3f s  (%.1f us a file)\n", best_read, best_read * 1e6 / 5000);
    std::printf("  open + pread 64 KiB + close (system calls) %6.3f s  (%.1f us a file)\n", best_raw, best_raw * 1e6 / 5000);
    std::printf("  check_file                                %7.3f s  (%.1f us a file)\n", best_check, best_check * 1e6 / 5000);
    std::printf("  ratio check / ifstream read               %7.2f   (goal: at most 1.5)\n", best_check / best_read);
    std::printf("  ratio check / system-call read            %7.2f\n", best_check / best_raw);

    // The engine's own share: the same walks over bytes already in memory.
    std::vector<zipcheck::Bytes> contents;
    // All files are loaded before the clock starts, so the figure below holds no file access.
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        contents.emplace_back(reinterpret_cast<const std::byte*>(s.data()), reinterpret_cast<const std::byte*>(s.data() + s.size()));
    }
    const auto start = Clock::now();
    for (int round = 0; round < 10; ++round)
        for (const auto& c : contents) {
            // A new source is made for each walk, and making it is part of the measured time.
            zipcheck::MemorySource src(c);
            (void)zipcheck::walk_archive(src, 0);
        }
    // 10 rounds over 5,000 containers make the 50,000 walks divided by here.
    std::printf("  walk from memory            %7.1f us a file\n", seconds_since(start) * 1e6 / 50000);
}

// Builds the archive by hand in two strings, local headers in zip and central entries in d, and
// joins them at the end. Every entry is empty and stored, so the walk's time goes into entries and
// not into content.
void bench_million_entries() {
    constexpr std::uint32_t count = 1'000'000;
    std::string zip;
    std::string d;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = std::string("e").append(std::to_string(i));
        // Taken before the local header is appended, so it points at the header's first byte. A
        // header is 30 bytes plus the name: "e0" starts at 0, "e1" at 32 and "e10" at 320.
        const auto offset = static_cast<std::uint32_t>(zip.size());
        zip += "PK\x03\x04";
        // Sizes and CRC are all 0, which is right for an empty entry, since the CRC-32 of no bytes
        // is 0.
        put16(zip, 10); put16(zip, 0); put16(zip, 0); put32(zip, 0); put32(zip, 0); put32(zip, 0); put32(zip, 0);
        put16(zip, static_cast<std::uint16_t>(name.size())); put16(zip, 0);
        zip += name;
        d += "PK\x01\x02";
        // The central entry repeats the local header's values and adds its own fields, 46 bytes
        // before the name. The two must agree on name, method and sizes.
        put16(d, 10); put16(d, 10); put16(d, 0); put16(d, 0); put32(d, 0); put32(d, 0); put32(d, 0); put32(d, 0);
        put16(d, static_cast<std::uint16_t>(name.size())); put16(d, 0); put16(d, 0); put16(d, 0); put16(d, 0);
        put32(d, 0); put32(d, offset);
        d += name;
    }
    // The whole archive comes to about 86 MiB, so this offset and those of the entries fit into 32
    // bits.
    const auto directory = static_cast<std::uint32_t>(zip.size());
    zip += d;
    zip.append("PK\x05\x06", 4);
    // The two count fields have 16 bits and cannot hold 1,000,000, so both carry the largest
    // value, 65,535.
    put16(zip, 0); put16(zip, 0); put16(zip, 0xFFFF); put16(zip, 0xFFFF);
    put32(zip, static_cast<std::uint32_t>(d.size())); put32(zip, directory); put16(zip, 0);
    zipcheck::Bytes bytes(zip.size());
    std::memcpy(bytes.data(), zip.data(), zip.size());
    // The size has to be read before the next statement moves bytes away.
    const double mb = static_cast<double>(bytes.size()) / mib;
    zipcheck::MemorySource src(std::move(bytes));
    const auto start = Clock::now();
    const auto outcome = zipcheck::walk_archive(src, 0);
    const double t = seconds_since(start);
    // The pointer is null when the walk ended with another outcome than findings; the line then
    // prints 0.
    const auto* found = std::get_if<zipcheck::Findings>(&outcome);
    std::printf("a million central entries (%.0f MiB archive in memory): walked in %.2f s, %zu findings\n", mb, t,
                found ? found->list.size() : 0);
}

}  // namespace

// With an argument, only that part runs: large, small or entries.
int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    // Without an argument every part asked for through this runs. A name that matches no part only
    // creates and removes the directory.
    const auto wanted = [&](std::string_view part) { return only.empty() || only == part; };
    std::error_code ec;
    // The process id keeps the directories of two runs at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("kestrix-engine-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    if (wanted("large")) {
        const fs::path large = make_large(dir);
        bench_peak_memory(large);  // first, while this process is still small
        bench_large(large);
        bench_cancel(large);
        // Frees the 1 GiB before the small files are written. With ec a failed removal does not
        // throw and is passed over.
        fs::remove(large, ec);
    }
    if (wanted("small")) bench_small(dir);
    if (only == "walk") {  // for profiling the engine's share alone
        const auto path = dir / "one.xktc";
        ArchiveWriter w(path);
        w.add("project.xml", "<?xml version=\"1.0\"?>\n<project/>\n");
        w.add("data/values.bin", random_block(1500, 1));
        w.add("data/notes.txt", std::string(400, 'n'));
        w.finish();
        std::ifstream in(path, std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const zipcheck::Bytes bytes(reinterpret_cast<const std::byte*>(s.data()), reinterpret_cast<const std::byte*>(s.data() + s.size()));
        const auto start = Clock::now();
        // 200,000 walks make a short one measurable: 0.4 s in all is 2.00 us a walk.
        for (int i = 0; i < 200'000; ++i) {
            zipcheck::MemorySource src(bytes);
            (void)zipcheck::walk_archive(src, 0);
        }
        std::printf("walk of one small container from memory: %.2f us\n", seconds_since(start) * 1e6 / 200'000);
    }
    // The directory can go first because the million entries exist in memory only.
    fs::remove_all(dir, ec);
    if (wanted("entries")) bench_million_entries();
    return 0;
}
