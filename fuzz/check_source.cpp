// A plain file, a data file and a container go through the engine's one entry. Besides clean
// input, each file is checked once more through a source that fails or is cancelled part-way,
// as a failing disk or the window's cancel button would make it.
#include "zipcheck/check_source.h"
#include "zipcheck/data/budget.h"
#include "zipcheck/source/source.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

using namespace kestrix::zipcheck;

namespace {

// Small enough that a fuzzed bomb runs into it long before the fuzzer's memory limit.
constexpr BudgetLimits fuzz_budget{.unpacked = 256 * budget_mebibyte, .held = 128 * budget_mebibyte};

enum class Fault { os_error, cancel };

// Reads normally until `healthy_reads` have been served, then fails every read with an
// operating-system error, or raises the run's cancel flag.
class FaultySource final : public Source {
public:
    FaultySource(Source& inner, unsigned healthy_reads, Fault fault, std::atomic<bool>& cancel)
        : inner_(inner), left_(healthy_reads), fault_(fault), cancel_(cancel) {}
    [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        if (left_ > 0) {
            --left_;
            return inner_.read_exact_at(offset, buffer);
        }
        faulted_ = true;
        if (fault_ == Fault::cancel) {
            cancel_.store(true);
            return inner_.read_exact_at(offset, buffer);
        }
        return std::unexpected(ReadError{.kind = ReadErrorKind::os_error, .os_code = 5});
    }
    [[nodiscard]] bool faulted() const { return faulted_; }

private:
    Source& inner_;
    unsigned left_;
    Fault fault_;
    std::atomic<bool>& cancel_;
    bool faulted_ = false;
};

void check_clean(Source& src, bool is_preset) {
    CheckBudget budget(fuzz_budget);
    auto outcome = check_source(src, false, is_preset, budget);
    if (outcome && std::holds_alternative<Cancelled>(*outcome)) std::abort();  // nothing cancelled it
    if (outcome) (void)verdict(*outcome);
}

void check_with_fault(Source& src, unsigned healthy_reads, Fault fault) {
    std::atomic<bool> cancel{false};
    FaultySource faulty(src, healthy_reads, fault, cancel);
    const CheckOutcome outcome = check_guarded(faulty, healthy_reads % 2 == 0, false, cancel, fuzz_budget);
    if (!faulty.faulted()) return;
    // A cancel overrules every other answer; a failed read makes the file unreadable.
    if (fault == Fault::cancel && !std::holds_alternative<Cancelled>(outcome)) std::abort();
    if (fault == Fault::os_error && !std::holds_alternative<Unreadable>(outcome)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    MemorySource src(Bytes(bytes, bytes + size));
    check_clean(src, false);
    check_clean(src, true);

    // The point of failure follows from the input, so that a finding reproduces from its file.
    unsigned mix = 0;
    for (std::size_t i = 0; i < size && i < 64; ++i) mix = mix * 31 + data[i];
    check_with_fault(src, mix % 24, Fault::os_error);
    check_with_fault(src, (mix / 24) % 24, Fault::cancel);
    return 0;
}
