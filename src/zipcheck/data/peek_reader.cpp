#include "zipcheck/data/peek_reader.h"

#include <algorithm>

namespace kestrix::zipcheck {

std::expected<void, ReadError> PeekReader::fill() {
    if (at_end_) return {};
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
    // No more than the input has left: growing the buffer is a step per byte in builds that check
    // pointers (the sanitizers'), and a short input would pay for a whole fill twice.
    const std::uint64_t left = input_.length() - std::min(input_.offset(), input_.length());
    if (left == 0) {
        at_end_ = true;
        return {};
    }
    const std::size_t before = buffer_.size();
    if (!try_resize(buffer_, before + static_cast<std::size_t>(std::min<std::uint64_t>(left, fill_len)))) {
        at_end_ = true;
        return std::unexpected(ReadError{ReadErrorKind::out_of_memory});
    }
    auto got = input_.read(std::span(buffer_).subspan(before));
    if (!got) {
        buffer_.resize(before);
        at_end_ = true;
        return std::unexpected(got.error());
    }
    buffer_.resize(before + *got);
    if (*got == 0) at_end_ = true;
    return {};
}

std::expected<std::span<const std::byte>, ReadError> PeekReader::peek(std::size_t n) {
    while (buffered() < n && !at_end_)
        if (auto filled = fill(); !filled) return std::unexpected(filled.error());
    return std::span<const std::byte>(buffer_).subspan(position_, std::min(n, buffered()));
}

std::expected<std::span<const std::byte>, ReadError> PeekReader::available() {
    if (buffered() == 0)
        if (auto filled = fill(); !filled) return std::unexpected(filled.error());
    return std::span<const std::byte>(buffer_).subspan(position_);
}

void PeekReader::consume(std::size_t n) { position_ = std::min(position_ + n, buffer_.size()); }

}  // namespace kestrix::zipcheck
