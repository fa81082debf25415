#include "zipcheck/data/held_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kestrix::zipcheck {

namespace {

// The cancel flag is a plain atomic that nobody signals; a waiting claim looks at it this often,
// well within the time a read of the file takes to notice it.
constexpr auto cancel_poll = std::chrono::milliseconds(5);

}  // namespace

HeldPool::Seat* HeldPool::find(std::size_t position) {
    return const_cast<Seat*>(std::as_const(*this).find(position));
}

const HeldPool::Seat* HeldPool::find(std::size_t position) const {
    const auto at = std::ranges::lower_bound(seats_, position, {}, &Seat::position);
    if (at == seats_.end() || at->position != position || at->left.load()) return nullptr;
    return &*at;
}

void HeldPool::drop_left_seats() {
    while (!seats_.empty() && seats_.front().left.load()) seats_.pop_front();
}

HeldPool::Seat* HeldPool::enter(std::size_t position) {
    const std::lock_guard lock(mutex_);
    drop_left_seats();
    return &seats_.emplace_back(position);
}

void HeldPool::leave(std::size_t position) {
    {
        const std::lock_guard lock(mutex_);
        Seat* seat = find(position);
        if (seat == nullptr) return;
        total_ -= std::min(seat->held.load(), total_);
        seat->held = 0;
        seat->left = true;
        drop_left_seats();
    }
    // Another file may have become the oldest.
    changed_.notify_all();
}

void HeldPool::leave_seat(Seat* seat) {
    // Holding nothing, it changes no count; with no claim waiting, none needs to hear of it. A
    // claim that starts to wait just now looks again within `cancel_poll`.
    if (seat->held.load() == 0 && waiting_.load() == 0) {
        seat->left.store(true);
        return;
    }
    leave(seat->position);
}

bool HeldPool::may_hold(std::size_t position, std::uint64_t n) const {
    const Seat* seat = find(position);
    if (seat == nullptr) return true;
    // The oldest never waits: the first seat not left (a seat left without the lock may still
    // stand before it).
    const auto oldest = std::ranges::find_if(seats_, [](const Seat& s) { return !s.left.load(); });
    if (oldest != seats_.end() && &*oldest == seat) return true;
    return n <= allowance_ && seat->held.load() <= allowance_ - n;
}

bool HeldPool::acquire(std::size_t position, std::uint64_t n) {
    std::unique_lock lock(mutex_);
    drop_left_seats();
    if (!may_hold(position, n)) {
        ++waiting_;
        while (!may_hold(position, n)) {
            if (cancel_.load(std::memory_order_relaxed)) {
                --waiting_;
                return false;
            }
            changed_.wait_for(lock, cancel_poll);
            drop_left_seats();
        }
        --waiting_;
    }
    Seat* seat = find(position);
    if (seat == nullptr) return true;  // not a file of this run: nothing to count or give back
    seat->held += n;
    total_ += n;
    peak_ = std::max(peak_, total_);
    return true;
}

void HeldPool::release(std::size_t position, std::uint64_t n) {
    {
        const std::lock_guard lock(mutex_);
        if (Seat* seat = find(position)) {
            const std::uint64_t back = std::min(n, seat->held.load());
            seat->held -= back;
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
