// Every container a user checks reaches the archive walk: whatever its bytes, the walk must end
// with findings or "unreadable", within the engine's caps.
#include "zipcheck/archive/walk.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/source/source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

using namespace kestrix::zipcheck;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    MemorySource src(Bytes(bytes, bytes + size));
    // A small budget, so that a fuzzed bomb meets it long before the fuzzer's memory limit.
    CheckBudget budget(BudgetLimits{.unpacked = 256 * budget_mebibyte, .held = 128 * budget_mebibyte});
    const CheckOutcome outcome = mark_unchecked(walk_archive(src, 0, budget), budget);
    // The walk knows only two answers; cancel and "not supported" belong to other steps.
    if (!std::holds_alternative<Findings>(outcome) && !std::holds_alternative<Unreadable>(outcome)) std::abort();
    (void)verdict(outcome);
    return 0;
}
