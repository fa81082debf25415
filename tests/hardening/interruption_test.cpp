// Ctrl+C ends a command-line run the operating system's way, in the middle of a large file;
// the CSV report written up to then must still be a valid report of complete rows.
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view csv_start = "\xEF\xBB\xBFstatus,file,type,size_bytes\n";
constexpr std::uint64_t slow_file_size = 1ull << 30;  // sparse: costs no disk, takes long to read
constexpr int slow_file_count = 64;

// Splits CSV text into records of fields; nothing when a record is cut off or a quote is open.
std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::exchange(field, {}));
        } else if (c == '\n') {
            fields.push_back(std::exchange(field, {}));
            records.push_back(std::exchange(fields, {}));
        } else {
            field += c;
        }
    }
    if (quoted || !field.empty() || !fields.empty()) return std::nullopt;
    return records;
}

std::string read_all(const fs::path& path) { return read_file(path).value_or(""); }

std::size_t complete_lines(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

pid_t start(const fs::path& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> argv_store = {KESTRIX_BINARY};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The test runner may ignore SIGINT for its children; the program must get the default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Waits for the program, killing it when it outlives the deadline.
std::optional<int> wait_or_kill(pid_t pid, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

struct Batch {
    std::map<std::string, std::uint64_t> sizes;  // display name to size
    std::string first_slow;
};

// Small files whose rows need quoting or the formula guard, then large sparse containers.
Batch make_batch(const TempDir& dir) {
    Batch batch;
    const std::string clean_zip = ZipBuilder{}.add("a.txt", "hi").build_string();
    const std::string risky_zip = ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    const std::pair<std::string, std::string> small[] = {
        {"a,comma.xktc", clean_zip}, {"b\"quote.xktc", risky_zip}, {"=sum(1).xktc", "no zip"},
        {"d \xC3\xBC" "ber.xktc", clean_zip}, {"e.ktl", "<?xml version=\"1.0\"?><p/>"},
    };
    for (const auto& [name, content] : small) {
        dir.write("batch/" + name, content);
        batch.sizes[name] = content.size();
    }
    for (int i = 0; i < slow_file_count; ++i) {
        const std::string name = "slow" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".xktc";
        const fs::path path = dir.write("batch/" + name, "");
        fs::resize_file(path, slow_file_size);
        batch.sizes[name] = slow_file_size;
        if (i == 0) batch.first_slow = name;
    }
    return batch;
}

TEST(Interruption, SigintDuringALargeFileLeavesACsvOfCompleteRows) {
    const TempDir dir;
    const Batch batch = make_batch(dir);
    const fs::path report = dir.path() / "report.csv";

    const pid_t pid = start(dir.path(), {"folder", "batch", "-o", report.string()});
    ASSERT_GT(pid, 0);
    // Signal once the first large file has its row, so that the next one is being checked.
    const std::size_t lines_before_signal = 1 + 5 + 1;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline && complete_lines(read_all(report)) < lines_before_signal &&
           ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    ::kill(pid, SIGINT);
    const auto status = wait_or_kill(pid, 30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after SIGINT";
    if (!WIFSIGNALED(*status)) GTEST_SKIP() << "the run ended before the signal arrived";
    EXPECT_EQ(WTERMSIG(*status), SIGINT);

    const std::string csv = read_all(report);
    ASSERT_TRUE(csv.starts_with(csv_start));
    const auto records = parse_csv(std::string_view(csv).substr(csv_start.size()));
    ASSERT_TRUE(records.has_value()) << "the last row is cut off:\n" << csv;
    EXPECT_GE(records->size(), lines_before_signal - 1);
    EXPECT_LT(records->size(), batch.sizes.size());

    const std::set<std::string> codes = {"security_check_passed", "potential_risk_detected", "check_not_required",
                                         "check_not_possible"};
    std::set<std::string> seen;
    for (const auto& r : *records) {
        ASSERT_EQ(r.size(), 4u);
        EXPECT_TRUE(codes.contains(r[0])) << r[0];
        // The formula guard puts an apostrophe before a leading "=".
        const std::string name = r[1].starts_with("'=") ? r[1].substr(1) : r[1];
        const auto size = batch.sizes.find(name);
        ASSERT_NE(size, batch.sizes.end()) << r[1];
        EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
        EXPECT_EQ(r[2], name.ends_with(".ktl") ? "KTL" : "XKTC");
        EXPECT_EQ(r[3], std::to_string(size->second));
    }
    EXPECT_TRUE(seen.contains(batch.first_slow));
}

}  // namespace
}  // namespace kestrix::testing
