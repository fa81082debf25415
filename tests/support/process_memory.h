#pragma once

// The memory of the window's two processes, as /proc gives it: this one and the page's web
// process. Header only, for the window's tests and its benchmark alike.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace kestrix::testing {

/// One field of /proc/PID/status in kB ("VmRSS", "VmHWM"), or -1.
inline long status_kb(int pid, std::string_view field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

inline int parent_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int ppid = -1;
    rest >> state >> ppid;
    return ppid;
}

/// The page's web process: a descendant of this one (the sandbox puts bwrap between), or -1.
inline int web_process() {
    const int self = getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command != "WebKitWebProces") continue;
        const int pid = std::atoi(name.c_str());
        for (int up = parent_of(pid), hops = 0; up > 1 && hops < 8; up = parent_of(up), ++hops)
            if (up == self) return pid;
    }
    return -1;
}

}  // namespace kestrix::testing
