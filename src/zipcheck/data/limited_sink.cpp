#include "zipcheck/data/limited_sink.h"

#include "zipcheck/data/large_pages.h"

#include <algorithm>
#include <stdexcept>

namespace kestrix::zipcheck {

bool LimitedSink::make_capacity(std::size_t needed) {
    if (bytes_.capacity() >= needed) return true;
    const std::uint64_t doubled = 2 * static_cast<std::uint64_t>(bytes_.capacity());
    std::uint64_t grown = std::min<std::uint64_t>(std::max<std::uint64_t>(doubled, needed), limit_);
    // Limits sit one byte over a cap that is often a power of two: stopping one short of the
    // limit would make the byte that shows an overrun copy the whole full buffer.
    if (grown + 1 == limit_) grown = limit_;
    // Refused only by a cancel, whose outcome overrules whatever the decoding reports.
    if (claim_ != nullptr && !claim_->grow_to(grown)) {
        alloc_failed_ = true;
        return false;
    }
    if (!try_reserve(bytes_, static_cast<std::size_t>(grown))) {
        alloc_failed_ = true;
        return false;
    }
    prefer_large_pages(bytes_);
    return true;
}

std::expected<void, SinkError> LimitedSink::write(std::span<const std::byte> data) {
    if (data.empty()) return {};
    const std::uint64_t room = limit_ > bytes_.size() ? limit_ - bytes_.size() : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size()));
    if (!make_capacity(bytes_.size() + n)) return std::unexpected(SinkError::out_of_memory);
    bytes_.insert(bytes_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    if (n == data.size()) return {};
    limit_exceeded_ = true;
    return std::unexpected(SinkError::limit_exceeded);
}

std::span<std::byte> LimitedSink::room(std::size_t want) {
    committed_ = bytes_.size();
    const std::uint64_t left = limit_ > committed_ ? limit_ - committed_ : 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, want));
    // A buffer reserved for the whole output is lent to its end: growing it for a step that asks
    // past it would copy all of it. The decoders' output does not depend on their steps' sizes.
    if (const std::size_t spare = bytes_.capacity() - committed_; spare >= spare_room) n = std::min(n, spare);
    if (n == 0 || !make_capacity(committed_ + n)) return {};
    // The buffer's allocator leaves new bytes unset: growing the size here costs no writes. Only
    // what was asked is lent, so that a large reservation is not walked over at every step in
    // builds that do not optimise those empty loops away.
    bytes_.resize(committed_ + n);
    return std::span<std::byte>(bytes_).subspan(committed_);
}

void LimitedSink::commit(std::size_t n) { bytes_.resize(committed_ + n); }

void LimitedSink::expect(std::uint64_t n) {
    const std::uint64_t want = std::min(n, limit_);
    if (want <= bytes_.capacity()) return;
    // A reservation is claimed like any growth; a cancel while it waits leaves the hint untaken.
    if (claim_ != nullptr && !claim_->grow_to(want)) return;
    // A hint that cannot be had: the output grows step by step instead.
    if (!try_reserve(bytes_, static_cast<std::size_t>(want))) return;
    prefer_large_pages(bytes_);
}

}  // namespace kestrix::zipcheck
