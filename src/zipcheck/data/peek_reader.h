#pragma once

#include "zipcheck/data/input_stream.h"

#include <cstddef>
#include <expected>
#include <span>

namespace kestrix::zipcheck {

/// Buffered reading with look-ahead, so a decoder can stop exactly at its stream's end and the
/// caller can see what follows without losing it.
class PeekReader {
public:
    static constexpr std::size_t fill_len = 65'536;

    explicit PeekReader(InputStream input) : input_(input) {}

    /// The first min(n, buffered) unconsumed bytes, reading until n are buffered or the input ends.
    [[nodiscard]] std::expected<std::span<const std::byte>, ReadError> peek(std::size_t n);
    /// Every unconsumed byte, reading once when none is buffered; empty at the end of the input.
    [[nodiscard]] std::expected<std::span<const std::byte>, ReadError> available();
    void consume(std::size_t n);

    [[nodiscard]] bool at_end() const { return at_end_; }
    [[nodiscard]] std::size_t buffered() const { return buffer_.size() - position_; }

private:
    [[nodiscard]] std::expected<void, ReadError> fill();

    InputStream input_;
    Bytes buffer_;
    std::size_t position_ = 0;
    bool at_end_ = false;
};

}  // namespace kestrix::zipcheck
