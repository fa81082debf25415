#include "platform/interrupt.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace kestrix::platform {

namespace {

constexpr std::array interruptions = {SIGINT, SIGTERM, SIGHUP};

// A signal handler may do almost nothing: it writes the signal's number into a pipe, and a
// thread that waits on the pipe does the rest. Zero asks that thread to end.
int wake_fds[2] = {-1, -1};

extern "C" void note_interruption(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(wake_fds[1], &number, 1);
    errno = saved;
}

struct Installed {
    std::function<void()> last_words;
    std::array<struct sigaction, interruptions.size()> before{};
    std::thread watcher;
};

std::unique_ptr<Installed> installed;

void watch() {
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = ::read(wake_fds[0], &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || number == 0) return;
        installed->last_words();
        // The handler is gone again (SA_RESETHAND), so the signal now ends the program the system's way.
        ::kill(::getpid(), number);
        return;
    }
}

}  // namespace

InterruptHook::InterruptHook(std::function<void()> last_words) {
    if (installed || ::pipe2(wake_fds, O_CLOEXEC) != 0) return;
    owner_ = true;
    installed = std::make_unique<Installed>(Installed{.last_words = std::move(last_words), .before = {}, .watcher = {}});
    installed->watcher = std::thread(watch);
    for (std::size_t i = 0; i < interruptions.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = note_interruption;
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&action.sa_mask);
        struct sigaction& before = installed->before[i];
        ::sigaction(interruptions[i], nullptr, &before);
        // A signal the parent told us to ignore (nohup) stays ignored.
        if (before.sa_handler == SIG_IGN) continue;
        ::sigaction(interruptions[i], &action, nullptr);
    }
}

InterruptHook::~InterruptHook() {
    if (!owner_) return;
    for (std::size_t i = 0; i < interruptions.size(); ++i) ::sigaction(interruptions[i], &installed->before[i], nullptr);
    const unsigned char stop = 0;
    (void)!::write(wake_fds[1], &stop, 1);
    installed->watcher.join();
    ::close(wake_fds[0]);
    ::close(wake_fds[1]);
    wake_fds[0] = wake_fds[1] = -1;
    installed.reset();
}

}  // namespace kestrix::platform
