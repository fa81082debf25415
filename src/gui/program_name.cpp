#include "gui/program_name.h"

#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kestrix::gui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view bare_name = "kestrix";

#ifndef _WIN32
// What the shell would run from this folder: an executable file, as execvp takes it.
bool runs_from(const fs::path& candidate) {
    std::error_code ec;
    return fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec_a;
    std::error_code ec_b;
    const fs::path real_a = fs::canonical(a, ec_a);
    const fs::path real_b = fs::canonical(b, ec_b);
    return !ec_a && !ec_b && real_a == real_b;
}
#endif

}  // namespace

std::string program_name(const fs::path& program, std::string_view search_path) {
#ifdef _WIN32
    // The Windows build has no window to show a command in.
    (void)program;
    (void)search_path;
    return std::string(bare_name);
#else
    std::size_t start = 0;
    while (start <= search_path.size()) {
        std::size_t end = search_path.find(':', start);
        if (end == std::string_view::npos) end = search_path.size();
        const fs::path folder(search_path.substr(start, end - start));
        start = end + 1;
        // An empty or relative entry means the folder the user's shell is in when the
        // command is pasted, which is not ours: it can tell nothing about what runs there.
        if (!folder.is_absolute()) continue;
        const fs::path candidate = folder / bare_name;
        if (runs_from(candidate)) return same_file(candidate, program) ? std::string(bare_name) : program.string();
    }
    return program.string();
#endif
}

std::string running_program_name() {
#ifdef _WIN32
    return program_name({}, {});
#else
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string(bare_name);
    const char* search_path = std::getenv("PATH");
    return program_name(program, search_path ? search_path : "");
#endif
}

}  // namespace kestrix::gui
