#pragma once

#include "zipcheck/data/held_pool.h"
#include "zipcheck/data/spare_buffers.h"

#include <cstdint>

namespace kestrix::zipcheck {

/// What one file's check may spend on decompressed data, over every layer and nesting level together.
struct BudgetLimits {
    std::uint64_t unpacked;  // bytes produced by decompression, all counted
    std::uint64_t held;      // lengths of the decompressed copies alive at the same time
};

inline constexpr std::uint64_t budget_gibibyte = std::uint64_t{1} << 30;
inline constexpr std::uint64_t budget_mebibyte = std::uint64_t{1} << 20;

// One layer or nested archive may reach 2 GiB on its own, and a 2 GiB layer may hold a 2 GiB nested
// archive: both must still be checked. Four times the single cap in all leaves such a file room
// for further large entries, yet bounds a check to seconds of decoding; holding two full copies
// plus a little lets the deeper levels keep their small copies beside them.
inline constexpr BudgetLimits default_budget_limits{
    .unpacked = 8 * budget_gibibyte,
    .held = 4 * budget_gibibyte + 256 * budget_mebibyte,
};

class CheckBudget;

/// A claim on the held allowance, given back when it ends.
class HeldBytes {
public:
    HeldBytes() = default;
    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;
    ~HeldBytes() { release(); }

    void release();

private:
    friend class CheckBudget;
    HeldBytes(CheckBudget& budget, std::uint64_t n, bool pooled) : budget_(&budget), n_(n), pooled_(pooled) {}

    CheckBudget* budget_ = nullptr;
    std::uint64_t n_ = 0;
    bool pooled_ = false;  // counted in the run's pool as well
};

/// One file's budget, made by the file check and handed down to every step that decompresses.
/// Steps ask before they decode, count what they decoded (also when the decoding failed), and
/// note a refusal, which leaves the file not checked unless a risk shows. In a parallel run a
/// claim may wait for the run's pool (see `HeldPool`); it is never refused there.
class CheckBudget {
public:
    explicit CheckBudget(BudgetLimits limits = default_budget_limits, PoolSeat seat = {})
        : limits_(limits), seat_(seat) {}
    CheckBudget(const CheckBudget&) = delete;
    CheckBudget& operator=(const CheckBudget&) = delete;

    [[nodiscard]] std::uint64_t unpack_left() const { return left(unpacked_, limits_.unpacked); }
    [[nodiscard]] std::uint64_t hold_left() const { return left(held_, limits_.held); }
    /// The most one more decoding may produce and keep.
    [[nodiscard]] std::uint64_t allowance() const;

    void count_unpacked(std::uint64_t n);
    [[nodiscard]] HeldBytes hold(std::uint64_t n);

    /// The file's place in a parallel run's pool, for buffers claimed while they grow.
    [[nodiscard]] PoolSeat seat() const { return seat_; }

    void refuse() { refused_ = true; }
    [[nodiscard]] bool refused() const { return refused_; }

    /// The check's finished buffers: the budget is what every step that decodes is handed, and
    /// it ends with the check, so they do too.
    [[nodiscard]] SpareBuffers& spares() { return spares_; }

private:
    friend class HeldBytes;
    [[nodiscard]] static std::uint64_t left(std::uint64_t used, std::uint64_t limit) {
        return used < limit ? limit - used : 0;
    }

    BudgetLimits limits_;
    PoolSeat seat_;
    std::uint64_t unpacked_ = 0;
    std::uint64_t held_ = 0;
    bool refused_ = false;
    SpareBuffers spares_;
};

}  // namespace kestrix::zipcheck
