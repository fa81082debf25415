#pragma once

#include "zipcheck/data/held_pool.h"
#include "zipcheck/source/source.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace kestrix::zipcheck {

enum class SinkError {
    out_of_memory,   // growing the buffer failed
    limit_exceeded,  // the data did not fit under the limit; what fitted was kept
};

/// Decoder output that never holds more than its limit. Grows by doubling, capped at the limit;
/// with a `claim`, each size is claimed from the run's pool before the buffer grows to it.
class LimitedSink {
public:
    /// `room` lends what is left of the buffer rather than grow it while this much is left.
    static constexpr std::size_t spare_room = 65'536;

    explicit LimitedSink(std::uint64_t limit, GrowingClaim* claim = nullptr) : limit_(limit), claim_(claim) {}

    /// Appends what fits; the first refusal is meant to end the decoding that feeds the sink.
    [[nodiscard]] std::expected<void, SinkError> write(std::span<const std::byte> data);
    /// Space for up to `want` more bytes right after those held, grown as `write` would grow the
    /// buffer, so that a decoder can write its output in place. Empty at the limit (a decoder then
    /// writes through `write`, which tells an overrun) or when growing failed (`alloc_failed`).
    /// Only the first `n` bytes of it count, once `commit(n)` is called; nothing else may come between.
    [[nodiscard]] std::span<std::byte> room(std::size_t want);
    void commit(std::size_t n);
    /// Reserves up to `n` bytes at once where the output is expected to reach that far; a hint only.
    void expect(std::uint64_t n);

    [[nodiscard]] const Bytes& bytes() const { return bytes_; }
    [[nodiscard]] Bytes take_bytes() { return std::move(bytes_); }
    [[nodiscard]] std::uint64_t limit() const { return limit_; }
    [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }
    [[nodiscard]] bool limit_exceeded() const { return limit_exceeded_; }
    [[nodiscard]] bool alloc_failed() const { return alloc_failed_; }

private:
    [[nodiscard]] bool make_capacity(std::size_t needed);

    Bytes bytes_;
    std::size_t committed_ = 0;
    std::uint64_t limit_;
    GrowingClaim* claim_;
    bool limit_exceeded_ = false;
    bool alloc_failed_ = false;
};

}  // namespace kestrix::zipcheck
