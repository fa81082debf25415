#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kestrix::zipcheck {

/// What a file that is not the oldest one in a parallel run may hold before it waits: enough for
/// the nested copies and decoded layers of ordinary containers, small beside one file's cap.
inline constexpr std::uint64_t default_pool_allowance = std::uint64_t{32} << 20;

/// The held bytes of every file a parallel run checks at once. The oldest unfinished file (the
/// lowest position taken) may hold what its own budget allows; every other file may hold up to
/// `allowance`, and a claim above that waits until its file becomes the oldest. The whole run thus
/// holds at most one file's cap plus one allowance per further worker. Waiting only delays a
/// claim, never refuses it, so each file's own budget decides exactly as in a run of one.
class HeldPool {
public:
    HeldPool(std::uint64_t allowance, const std::atomic<bool>& cancel) : allowance_(allowance), cancel_(cancel) {}
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    struct Seat;
    /// Positions must be entered in increasing order, so that the lowest one present is the oldest
    /// unfinished. The seat stays valid until it is left.
    Seat* enter(std::size_t position);
    void leave(std::size_t position);
    /// The same for the seat `enter` gave: a file that holds nothing while no claim waits leaves
    /// without the pool's lock, which every file of a run would otherwise meet.
    void leave_seat(Seat* seat);

    /// Blocks until the file may hold `n` more bytes, and counts them. Answers false, counting
    /// nothing, when the run was cancelled while it waited (the file's next read then ends its
    /// check). A position that is not one of this run's files is neither counted nor kept waiting.
    [[nodiscard]] bool acquire(std::size_t position, std::uint64_t n);
    void release(std::size_t position, std::uint64_t n);

    [[nodiscard]] std::uint64_t allowance() const { return allowance_; }
    /// The most held by all files together at any moment so far.
    [[nodiscard]] std::uint64_t peak() const;

private:
    [[nodiscard]] bool may_hold(std::size_t position, std::uint64_t n) const;
    void drop_left_seats();
    /// The seat of a position entered and not left, or none.
    [[nodiscard]] Seat* find(std::size_t position);
    [[nodiscard]] const Seat* find(std::size_t position) const;

    const std::uint64_t allowance_;
    const std::atomic<bool>& cancel_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // By position, in the order entered; a seat left stays until every one before it has left
    // too, so the first seat is always the oldest file being checked. Every file of a run comes
    // through here, so nothing in it allocates per file.
    std::deque<Seat> seats_;
    std::atomic<std::size_t> waiting_{0};  // claims waiting for their file to become the oldest
    std::uint64_t total_ = 0;
    std::uint64_t peak_ = 0;
};

struct HeldPool::Seat {
    explicit Seat(std::size_t p) : position(p) {}
    const std::size_t position;
    std::atomic<std::uint64_t> held{0};  // changed under the pool's lock, read by the file's own leave
    std::atomic<bool> left{false};       // a seat left stays until the seats before it have left
};

/// A file's place in a pool; an empty seat (no pool) is a check on its own.
struct PoolSeat {
    HeldPool* pool = nullptr;
    std::size_t position = 0;
};

/// The pool's share of a buffer that grows while it is decoded, its final length unknown before:
/// the buffer claims each size before it grows to it, so a file that is not the oldest waits
/// there instead of holding a large layer beside the oldest file's. Nothing without a pool.
class GrowingClaim {
public:
    explicit GrowingClaim(PoolSeat seat) : seat_(seat) {}
    GrowingClaim(const GrowingClaim&) = delete;
    GrowingClaim& operator=(const GrowingClaim&) = delete;
    ~GrowingClaim();

    /// Claims up to `n` bytes in all; false when the run was cancelled while it waited.
    [[nodiscard]] bool grow_to(std::uint64_t n);

private:
    PoolSeat seat_;
    std::uint64_t n_ = 0;
};

}  // namespace kestrix::zipcheck
