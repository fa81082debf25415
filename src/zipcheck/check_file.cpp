#include "zipcheck/check.h"

namespace kestrix::zipcheck {

// Placeholder until the container walk and the plain-file path land.
CheckOutcome check_file(const std::filesystem::path&, bool, const std::atomic<bool>& cancel) {
    if (cancel.load()) return Cancelled{};
    return Unreadable{"engine not built yet"};
}

}  // namespace kestrix::zipcheck
