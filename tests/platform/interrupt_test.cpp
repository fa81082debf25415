#include "platform/interrupt.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kestrix::platform {
namespace {

// In a child, as an interruption ends the program: the last words come first, then the
// program ends by the signal itself, as a caller (a shell, a script) expects to see.
TEST(InterruptHook, RunsTheLastWordsThenEndsByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            const InterruptHook hook([&] { (void)!::write(fds[1], "said", 4); });
            ::kill(::getpid(), signal);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string said(8, '\0');
        const auto got = ::read(fds[0], said.data(), said.size());
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(said.substr(0, got > 0 ? static_cast<std::size_t>(got) : 0), "said");
    }
}

// Once the hook is gone, the signals are as they were.
TEST(InterruptHook, GivesTheSignalsBackWhenItGoes) {
    struct sigaction before {};
    ::sigaction(SIGINT, nullptr, &before);
    { const InterruptHook hook([] {}); }
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace kestrix::platform
#endif
