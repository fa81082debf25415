#pragma once

#include <functional>

namespace kestrix::platform {

/// While it lives, an interruption of the program (Ctrl+C, and on POSIX also SIGTERM and SIGHUP)
/// first runs `last_words` on a thread of its own, then ends the program as the interruption
/// would have. A second interruption while `last_words` runs ends it at once.
class InterruptHook {
public:
    explicit InterruptHook(std::function<void()> last_words);
    InterruptHook(const InterruptHook&) = delete;
    InterruptHook& operator=(const InterruptHook&) = delete;
    ~InterruptHook();

private:
    bool owner_ = false;  // only one hook at a time; a second one does nothing
};

}  // namespace kestrix::platform
