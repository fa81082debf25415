/*
 * Runs the kestrix program as a child process with chosen standard streams, folder and user, and
 * hands back what it printed and how it ended. run_kestrix builds the arguments and pipes, forks,
 * feeds the input, drains the output and then collects the status; start_kestrix only forks, and
 * leaves the status to a later wait_for. In both, the child goes straight into become_program,
 * which never returns. Everything that needs memory is prepared before the fork.
 */
#include "cli/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kestrix::testing {

namespace {

// Serves as both the user id and the group id when become_program gives up root.
constexpr uid_t nobody = 65534;
// Covers the whole of drain, not each wait inside it.
constexpr auto time_limit = std::chrono::seconds(60);

struct Pipe {
    int read = -1;
    int write = -1;
};

// O_CLOEXEC makes the child's own copies of both ends vanish at exec. The copies that dup2 puts on
// descriptors 0 to 2 lack that flag and so stay open in the program.
Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return {fds[0], fds[1]};
}

// Runs in the child between fork and exec: only async-signal-safe calls, no allocation.
[[noreturn]] void become_program(char* const* argv, const char* cwd, int out_fd, int err_fd, Stdout out,
                                 bool drop, bool err_closed, int in_fd = -1) {
    // Failures before the program starts show up as exit codes: 126 for the folder, 125 for the
    // change of user, 127 for exec itself. _exit skips static destructors, so a failed child
    // cannot delete the ReachableCopy its parent still uses.
    if (cwd[0] != '\0' && ::chdir(cwd) != 0) ::_exit(126);
    if (in_fd >= 0) ::dup2(in_fd, STDIN_FILENO);
    if (out == Stdout::closed) {
        ::close(STDOUT_FILENO);
    } else if (out_fd >= 0) {
        ::dup2(out_fd, STDOUT_FILENO);
    }
    if (err_closed) {
        ::close(STDERR_FILENO);
    } else if (err_fd >= 0) {
        ::dup2(err_fd, STDERR_FILENO);
    }
    if (drop && ::geteuid() == 0) {
        // The order matters: once setuid has succeeded, the process no longer has the right to
        // change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execv(argv[0], argv);
    ::_exit(127);
}

// A copy of the program that another user can start. The build tree may lie in a folder that
// only its owner can enter (a home folder, any `mktemp -d`); the temporary folder, where the
// tests' own files lie, is open to everyone. The command line needs nothing beside the program.
class ReachableCopy {
public:
    ReachableCopy() {
        std::string name = (std::filesystem::temp_directory_path() / "kestrix-program-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so name holds the real folder only after
        // this call. The folder starts out open to its owner alone, hence the permissions set
        // below.
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
        folder_ = name;
        namespace fs = std::filesystem;
        const fs::path program(KESTRIX_PROGRAM);
        path_ = folder_ / program.filename();
        std::error_code ec;
        fs::copy_file(program, path_, ec);
        // Each step runs only if the one before it succeeded, so ec still holds the first failure
        // when it is tested at the end.
        if (!ec) fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec, ec);
        if (!ec) fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec, ec);
        if (ec) throw std::runtime_error("cannot copy the program to " + folder_.string() + ": " + ec.message());
    }
    ~ReachableCopy() {
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

std::string program_path(const RunOptions& options) {
    // A name given by the test wins, even for an unprivileged run.
    if (!options.program.empty()) return options.program.string();
    if (options.unprivileged && ::geteuid() == 0) {
        // Made on the first call that needs it, shared by later runs and removed when the test
        // process exits.
        static const ReachableCopy copy;
        return copy.path().string();
    }
    return KESTRIX_PROGRAM;
}

std::vector<std::string> full_argv(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> all{program_path(options)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The result points into the strings of all, which must stay alive and unchanged until exec. The
// closing null marks the end of the list for execv.
std::vector<char*> pointers(std::vector<std::string>& all) {
    std::vector<char*> out;
    for (auto& a : all) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

int open_or_throw(const char* path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + path);
    return fd;
}

// Exit code 3 gives 3, while death by signal 9 gives -9. Exit codes are never negative, so the
// sign tells the two apart.
int decode_status(int status) {
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Reads both pipes to their ends; a program that outlives the limit is killed.
void drain(int pid, int out_fd, int err_fd, ProgramRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    // poll ignores negative descriptors, so an output that is not captured can keep its slot as
    // -1. Slot i here belongs to sinks[i].
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&run.out, &run.err};
    int open_count = (out_fd >= 0) + (err_fd >= 0);
    char buffer[65536];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // What was read so far stays in run, and the wait_for that follows in run_kestrix collects
        // the killed program.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data gives a read of
            // 0, which closes that end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
}

}  // namespace

ProgramRun run_kestrix(const std::vector<std::string>& args, const RunOptions& options) {
    auto all = full_argv(args, options);
    auto argv = pointers(all);
    const std::string cwd = options.cwd.string();

    // Made even with stderr_closed: once the program has started and the parent has closed its
    // write end, drain simply meets the end at once.
    const Pipe err = make_pipe();
    Pipe out;
    int child_out = -1;
    if (options.out == Stdout::captured) {
        out = make_pipe();
        child_out = out.write;
    } else if (options.out == Stdout::broken_pipe) {
        // The read end is closed before the fork, so no process holds a reader by the time the
        // program writes.
        const Pipe gone = make_pipe();
        ::close(gone.read);
        child_out = gone.write;
    } else if (options.out == Stdout::full_device) {
        child_out = open_or_throw("/dev/full", O_WRONLY);
    }

    Pipe in;
    if (options.in) in = make_pipe();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) become_program(argv.data(), cwd.c_str(), child_out, err.write, options.out, options.unprivileged,
                                   options.stderr_closed, in.read);

    ::close(err.write);
    // While the parent held a write end, drain would never see the end of the output.
    if (child_out >= 0) ::close(child_out);
    if (options.in) {
        // The program reads all its input before it writes a line, so this cannot wait on it.
        ::close(in.read);
        const std::string& bytes = *options.in;
        // write may take only part of the bytes, so at moves on by what was accepted. Closing the
        // pipe after the loop gives the program its end of input.
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(in.write, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(in.write);
    }
    ProgramRun run;
    drain(pid, out.read, err.read, run);
    // Comes after drain, because a program blocked on a full pipe would never exit.
    const int code = wait_for(pid);
    if (code < 0) {
        run.signal = -code;
    } else {
        run.exit_code = code;
    }
    return run;
}

int start_kestrix(const std::vector<std::string>& args, const RunOptions& options) {
    auto all = full_argv(args, options);
    auto argv = pointers(all);
    const std::string cwd = options.cwd.string();
    // With no pipe to empty, the program cannot block on its output while the caller does other
    // things. The caller owes the returned pid a wait_for.
    const int null_fd = open_or_throw("/dev/null", O_WRONLY);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) become_program(argv.data(), cwd.c_str(), null_fd, null_fd, options.out, options.unprivileged,
                                   false);
    ::close(null_fd);
    return pid;
}

int wait_for(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return decode_status(status);
}

// chmod sets the mode exactly as given, whatever the umask.
void open_to_everyone(const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0777); }

}  // namespace kestrix::testing
