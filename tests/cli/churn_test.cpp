// A folder that changes while it is checked: another process deletes files, puts folders,
// named pipes and links in their place, cuts and grows them and takes their permissions
// away, while several workers check thousands of files. Whatever it does, the run ends, each
// listed file gets one row with a status it could have had, and the summary tells the rows.
#ifndef _WIN32
#include "program.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::array labels = {"Security check passed", "Potential risk detected", "Check not required",
                               "Check not possible"};

enum Op { remove_file, to_folder, to_fifo, to_link, cut, grow, lock, restore, op_count };
constexpr std::array<const char*, op_count> op_names = {"deleted",        "made folders", "made named pipes",
                                                        "made links",     "truncated",    "grown",
                                                        "made unreadable", "restored"};

// The shapes a file passes through, so that its row can be held against what it could have been.
struct Shapes {
    std::string valid;
    std::string cut;
    std::string grown;
};

Shapes make_shapes() {
    Shapes s;
    s.valid = ZipBuilder{}.add("scan.xml", std::string(3000, 'x')).add("readme.txt", "hello").build_string();
    s.cut = s.valid.substr(0, s.valid.size() / 2);
    s.grown = s.valid + std::string(4096, 'g');
    return s;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Undoes whatever the last change made of the place, then writes a fresh file there, half the
// time over a temporary name renamed into place as editors do.
void restore_file(const fs::path& path, const std::string& bytes, unsigned r) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (r % 2 == 0) return write_bytes(path, bytes);
    const fs::path temporary = path.string() + ".new";
    write_bytes(temporary, bytes);
    ::rename(temporary.c_str(), path.c_str());
}

/// In a child process: changes the files at random until the parent closes `stop`; then
/// writes the count of each change to `report` and ends.
[[noreturn]] void churn(const std::vector<fs::path>& files, const fs::path& stable, const Shapes& shapes, int stop,
                        int report) {
    std::array<unsigned long, op_count> done{};
    unsigned seed = 0x9e3779b9u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    ::fcntl(stop, F_SETFL, O_NONBLOCK);
    for (;;) {
        char byte = 0;
        if (::read(stop, &byte, 1) == 0) break;  // the parent has gone on
        const fs::path& path = files[next() % files.size()];
        const auto op = static_cast<Op>(next() % op_count);
        std::error_code ec;
        switch (op) {
        case remove_file: fs::remove_all(path, ec); break;
        case to_folder:
            fs::remove_all(path, ec);
            fs::create_directory(path, ec);
            break;
        case to_fifo:
            fs::remove_all(path, ec);
            ::mkfifo(path.c_str(), 0644);
            break;
        case to_link:
            fs::remove_all(path, ec);
            fs::create_symlink(next() % 2 ? stable : path.parent_path() / "nowhere", path, ec);
            break;
        case cut: ::truncate(path.c_str(), static_cast<off_t>(next() % shapes.valid.size())); break;
        case grow: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, shapes.grown.data() + shapes.valid.size(), 4096);
                ::close(fd);
            }
            break;
        }
        case lock: ::chmod(path.c_str(), next() % 2 ? 0000 : 0200); break;
        case restore:
            restore_file(path, next() % 2 ? shapes.valid : (next() % 2 ? shapes.cut : shapes.grown), next());
            break;
        case op_count: break;
        }
        ++done[op];
    }
    (void)!::write(report, done.data(), sizeof done);
    ::_exit(0);
}

struct Row {
    std::string file;
    std::string label;
};

// "name<blanks>label" per line; a name may itself hold blanks, the label is one of four.
std::vector<Row> rows_of(const std::string& out, std::vector<std::string>& bad) {
    std::vector<Row> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        bool found = false;
        for (const char* label : labels) {
            const std::string l = label;
            if (line.size() > l.size() && line.ends_with(l)) {
                const auto end = line.find_last_not_of(' ', line.size() - l.size() - 1);
                rows.push_back({line.substr(0, end + 1), l});
                found = true;
                break;
            }
        }
        if (!found) bad.push_back(line);
    }
    return rows;
}

// The labels the checker gives each shape on its own, found by checking them.
std::set<std::string> labels_of_shapes(const Shapes& shapes) {
    const TempDir dir;
    dir.write("valid.xktc", shapes.valid);
    dir.write("cut.xktc", shapes.cut);
    dir.write("grown.xktc", shapes.grown);
    dir.write("empty.xktc", "");
    dir.write("half.xktc", shapes.valid.substr(0, 7));
    std::vector<std::string> bad;
    std::set<std::string> found;
    for (const Row& r : rows_of(run_kestrix({"folder", "."}, {.cwd = dir.path()}).out, bad)) found.insert(r.label);
    // A file being cut, written or grown can be met at any length, with any number of blocks
    // appended.
    const std::string tail(4096, 'g');
    for (std::size_t len = 1; len < shapes.valid.size(); len += 97) {
        const std::string prefix = shapes.valid.substr(0, len);
        dir.write("p" + std::to_string(len) + ".xktc", prefix);
        dir.write("g" + std::to_string(len) + ".xktc", prefix + tail);
        dir.write("h" + std::to_string(len) + ".xktc", prefix + tail + tail.substr(len));
    }
    dir.write("grown_twice.xktc", shapes.grown + tail);
    for (const Row& r : rows_of(run_kestrix({"folder", "."}, {.cwd = dir.path()}).out, bad)) found.insert(r.label);
    found.insert("Check not possible");  // gone, a folder, a pipe, no permission
    return found;
}

struct Summary {
    std::size_t files = 0;
    std::map<std::string, std::size_t> counts;
};

std::optional<Summary> summary_of(const std::string& err) {
    static const std::regex line(R"(kestrix: (\d+) files: (\d+) security check passed, (\d+) potential risk detected(?:, (\d+) check not required)?(?:, (\d+) check not possible)?)");
    std::smatch m;
    if (!std::regex_search(err, m, line)) return std::nullopt;
    Summary s;
    s.files = std::stoul(m[1]);
    const auto n = [&](int i) { return m[i].matched ? std::stoul(m[i]) : 0ul; };
    s.counts = {{labels[0], n(2)}, {labels[1], n(3)}, {labels[2], n(4)}, {labels[3], n(5)}};
    return s;
}

std::size_t env_or(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoul(value, nullptr, 10) : fallback;
}

TEST(Churn, ARunSurvivesItsFolderChangingUnderIt) {
    // KESTRIX_CHURN_FILES and KESTRIX_CHURN_ROUNDS make a longer soak of it.
    const std::size_t file_count = env_or("KESTRIX_CHURN_FILES", 3000);
    const std::size_t rounds = env_or("KESTRIX_CHURN_ROUNDS", 2);
    const Shapes shapes = make_shapes();
    const std::set<std::string> possible = labels_of_shapes(shapes);

    const TempDir dir;
    std::set<std::string> stable_names;
    std::vector<fs::path> churned;
    // Folders of uneven depth and width, the changed files among the stable ones.
    for (std::size_t i = 0; i < file_count; ++i) {
        const std::string folder = i % 5 == 0 ? "" : "d" + std::to_string(i % 7) + (i % 3 ? "/e" + std::to_string(i % 11) : "") + "/";
        const std::string name = folder + "f" + std::to_string(i) + ".xktc";
        dir.write(name, shapes.valid);
        if (i % 2 == 0) stable_names.insert(name);
        else churned.push_back(dir.path() / name);
    }
    // Links point out of the folder: a change through one must not reach a file that stays.
    const TempDir elsewhere;
    const fs::path stable = elsewhere.write("target.xktc", shapes.valid);
    open_to_everyone(dir.path());
    open_to_everyone(elsewhere.path());

    for (std::size_t round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::array<int, 2> stop{};
        std::array<int, 2> report{};
        ASSERT_EQ(::pipe(stop.data()), 0);
        ASSERT_EQ(::pipe(report.data()), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(stop[1]);
            ::close(report[0]);
            churn(churned, stable, shapes, stop[0], report[1]);
        }
        ::close(stop[0]);
        ::close(report[1]);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = run_kestrix({"folder", ".", "-r", "-j", "4"}, {.cwd = dir.path(), .unprivileged = true});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(stop[1]);
        std::array<unsigned long, op_count> ops{};
        (void)!::read(report[0], ops.data(), sizeof ops);
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);

        EXPECT_EQ(run.signal, 0) << run.err;
        std::vector<std::string> bad;
        const std::vector<Row> rows = rows_of(run.out, bad);
        EXPECT_TRUE(bad.empty()) << bad.front();
        std::set<std::string> seen;
        std::map<std::string, std::size_t> counts;
        for (const Row& r : rows) {
            EXPECT_TRUE(seen.insert(r.file).second) << "twice: " << r.file;
            ++counts[r.label];
            if (stable_names.contains(r.file))
                EXPECT_EQ(r.label, labels[0]) << r.file;
            else
                EXPECT_TRUE(possible.contains(r.label)) << r.file << ": " << r.label;
        }
        std::string did;
        for (int op = 0; op < op_count; ++op) did += " " + std::to_string(ops[op]) + " " + op_names[op] + ",";
        std::string got;
        for (const char* label : labels) got += ", " + std::to_string(counts[label]) + " " + label;
        std::printf("churn: %zu files, %.2f s, exit code %d, %zu rows%s; the other process meanwhile%s\n", file_count,
                    seconds, run.exit_code, rows.size(), got.c_str(), did.c_str());
        std::fflush(stdout);  // before the next round's fork copies the buffer
        for (const std::string& name : stable_names) EXPECT_TRUE(seen.contains(name)) << "lost: " << name;
        EXPECT_LE(rows.size(), file_count);

        const auto summary = summary_of(run.err);
        ASSERT_TRUE(summary) << run.err;
        EXPECT_EQ(summary->files, rows.size());
        for (const char* label : labels) EXPECT_EQ(summary->counts.at(label), counts[label]) << label;
        const int want = counts[labels[1]] > 0 ? 1 : counts[labels[3]] > 0 ? 3 : 0;
        EXPECT_EQ(run.exit_code, want) << run.err;

        // Back to files the next round can list and change again.
        for (const fs::path& path : churned) restore_file(path, shapes.valid, 0);
    }
}

}  // namespace
}  // namespace kestrix::testing
#endif
