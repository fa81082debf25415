#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace kestrix::platform {

namespace {

// The console runs a control handler on a thread of its own; the default handler that comes
// after it ends the program.
std::unique_ptr<std::function<void()>> last_words_;
std::atomic<bool> running{false};

BOOL WINAPI on_control(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    // A second Ctrl+C while the first is handled goes straight to the default handler.
    if (last_words_ && !running.exchange(true)) (*last_words_)();
    return FALSE;
}

}  // namespace

InterruptHook::InterruptHook(std::function<void()> last_words) {
    if (last_words_) return;
    owner_ = true;
    last_words_ = std::make_unique<std::function<void()>>(std::move(last_words));
    ::SetConsoleCtrlHandler(on_control, TRUE);
}

InterruptHook::~InterruptHook() {
    if (!owner_) return;
    ::SetConsoleCtrlHandler(on_control, FALSE);
    last_words_.reset();
}

}  // namespace kestrix::platform
