#ifndef _WIN32
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace kestrix::testing {

namespace {

struct Pty {
    int master = -1;
    std::string slave;
};

Pty open_pty() {
    Pty p;
    p.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master < 0 || ::grantpt(p.master) != 0 || ::unlockpt(p.master) != 0) return {};
    p.slave = ::ptsname(p.master);
    return p;
}

// In the child: a terminal that passes every byte through as written.
int open_raw(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}  // namespace

TerminalRun run_on_terminals(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             bool out_on_terminal) {
    TerminalRun run;
    Pty out_pty = out_on_terminal ? open_pty() : Pty{};
    Pty err_pty = open_pty();
    std::array<int, 2> pipe_fds{-1, -1};
    if (!out_on_terminal && ::pipe(pipe_fds.data()) != 0) return run;
    if ((out_on_terminal && out_pty.master < 0) || err_pty.master < 0) return run;

    std::vector<std::string> all{KESTRIX_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = out_on_terminal ? open_raw(out_pty.slave) : pipe_fds[1];
        const int err = open_raw(err_pty.slave);
        if (out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (!out_on_terminal) ::close(pipe_fds[1]);
    const int out_fd = out_on_terminal ? out_pty.master : pipe_fds[0];
    // Both are read as they fill, so that neither side blocks the program. The wait ends on the
    // program's exit; its limit is only for a program that hangs, long enough for a loaded machine.
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_pty.master, POLLIN, 0}}};
    std::array<std::string*, 2> into{&run.out, &run.err};
    char buf[4096];
    for (int open = 2; open > 0;) {
        if (::poll(fds.data(), fds.size(), 120000) <= 0) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {  // EIO once the program has gone and closed the terminal
                fds[i].fd = -1;
                --open;
                continue;
            }
            into[i]->append(buf, static_cast<std::size_t>(n));
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(out_fd);
    ::close(err_pty.master);
    return run;
}

}  // namespace kestrix::testing
#endif
