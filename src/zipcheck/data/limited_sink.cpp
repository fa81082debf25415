#include "zipcheck/data/limited_sink.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace kestrix::zipcheck {

std::expected<void, SinkError> LimitedSink::write(std::span<const std::byte> data) {
    if (data.empty()) return {};
    const std::uint64_t room = limit_ > bytes_.size() ? limit_ - bytes_.size() : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size()));
    const std::size_t needed = bytes_.size() + n;
    if (bytes_.capacity() < needed) {
        const std::uint64_t doubled = 2 * static_cast<std::uint64_t>(bytes_.capacity());
        std::uint64_t grown = std::min<std::uint64_t>(std::max<std::uint64_t>(doubled, needed), limit_);
        // Limits sit one byte over a cap that is often a power of two: stopping one short of the
        // limit would make the byte that shows an overrun copy the whole full buffer.
        if (grown + 1 == limit_) grown = limit_;
        // Refused only by a cancel, whose outcome overrules whatever the decoding reports.
        if (claim_ != nullptr && !claim_->grow_to(grown)) {
            alloc_failed_ = true;
            return std::unexpected(SinkError::out_of_memory);
        }
        try {
            bytes_.reserve(static_cast<std::size_t>(grown));
        } catch (const std::bad_alloc&) {
            alloc_failed_ = true;
            return std::unexpected(SinkError::out_of_memory);
        } catch (const std::length_error&) {
            alloc_failed_ = true;
            return std::unexpected(SinkError::out_of_memory);
        }
    }
    bytes_.insert(bytes_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    if (n == data.size()) return {};
    limit_exceeded_ = true;
    return std::unexpected(SinkError::limit_exceeded);
}

}  // namespace kestrix::zipcheck
