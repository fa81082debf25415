#include "zipcheck/data/held_pool.h"

#include <algorithm>
#include <chrono>

namespace kestrix::zipcheck {

namespace {

// The cancel flag is a plain atomic that nobody signals; a waiting claim looks at it this often,
// well within the time a read of the file takes to notice it.
constexpr auto cancel_poll = std::chrono::milliseconds(5);

}  // namespace

void HeldPool::enter(std::size_t position) {
    const std::lock_guard lock(mutex_);
    held_.emplace(position, 0);
}

void HeldPool::leave(std::size_t position) {
    {
        const std::lock_guard lock(mutex_);
        const auto at = held_.find(position);
        if (at == held_.end()) return;
        total_ -= std::min(at->second, total_);
        held_.erase(at);
    }
    // Another file may have become the oldest.
    changed_.notify_all();
}

bool HeldPool::may_hold(std::size_t position, std::uint64_t n) const {
    const auto at = held_.find(position);
    if (at == held_.end() || at == held_.begin()) return true;  // the oldest never waits
    return n <= allowance_ && at->second <= allowance_ - n;
}

bool HeldPool::acquire(std::size_t position, std::uint64_t n) {
    std::unique_lock lock(mutex_);
    while (!may_hold(position, n)) {
        if (cancel_.load(std::memory_order_relaxed)) return false;
        changed_.wait_for(lock, cancel_poll);
    }
    const auto at = held_.find(position);
    if (at == held_.end()) return true;  // not a file of this run: nothing to count or give back
    at->second += n;
    total_ += n;
    peak_ = std::max(peak_, total_);
    return true;
}

void HeldPool::release(std::size_t position, std::uint64_t n) {
    {
        const std::lock_guard lock(mutex_);
        const auto at = held_.find(position);
        if (at != held_.end()) {
            const std::uint64_t back = std::min(n, at->second);
            at->second -= back;
            total_ -= std::min(back, total_);
        }
    }
    changed_.notify_all();
}

GrowingClaim::~GrowingClaim() {
    if (seat_.pool != nullptr && n_ > 0) seat_.pool->release(seat_.position, n_);
}

bool GrowingClaim::grow_to(std::uint64_t n) {
    if (seat_.pool == nullptr || n <= n_) return true;
    if (!seat_.pool->acquire(seat_.position, n - n_)) return false;
    n_ = n;
    return true;
}

std::uint64_t HeldPool::peak() const {
    const std::lock_guard lock(mutex_);
    return peak_;
}

}  // namespace kestrix::zipcheck
