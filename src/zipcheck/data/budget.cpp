/*
 * Keeps the running totals of decompressed bytes that one check has produced and still holds.
 * `hold` raises the held total and returns a claim that lowers it again on release or destruction,
 * so the budget must outlive its claims. Neither counter refuses anything; the limits only show
 * through `allowance`.
 */
#include "zipcheck/data/budget.h"

#include "zipcheck/source/checked_math.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kestrix::zipcheck {

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      n_(std::exchange(other.n_, 0)),
      pooled_(std::exchange(other.pooled_, false)) {}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        // The old claim goes back first; overwritten, its bytes would stay counted.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        n_ = std::exchange(other.n_, 0);
        pooled_ = std::exchange(other.pooled_, false);
    }
    return *this;
}

void HeldBytes::release() {
    if (budget_ != nullptr) {
        // Clamped because a saturated total can be less than the sum of its claims, and the
        // unsigned subtraction must not wrap.
        budget_->held_ -= std::min(n_, budget_->held_);
        if (pooled_) budget_->seat_.pool->release(budget_->seat_.position, n_);
    }
    // Cleared so that a second release, or the destructor after one, gives nothing back twice.
    budget_ = nullptr;
    n_ = 0;
    pooled_ = false;
}

std::uint64_t CheckBudget::allowance() const { return std::min(unpack_left(), hold_left()); }

void CheckBudget::count_unpacked(std::uint64_t n) { unpacked_ = saturating_add(unpacked_, n); }

HeldBytes CheckBudget::hold(std::uint64_t n) {
    // The wait comes first: the file's own total only counts what it really holds.
    const bool pooled = seat_.pool != nullptr && n > 0 && seat_.pool->acquire(seat_.position, n);
    held_ = saturating_add(held_, n);
    return HeldBytes(*this, n, pooled);
}

}  // namespace kestrix::zipcheck
