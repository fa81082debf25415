#pragma once

#include "zipcheck/source/source.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>

namespace kestrix::zipcheck {

/// Bytes read once from front to back: a `Source` from offset 0 to its length, or a buffer in memory.
class InputStream {
public:
    explicit InputStream(Source& source) : from_(&source) {}
    explicit InputStream(std::span<const std::byte> memory) : from_(memory) {}

    /// Up to into.size() next bytes; 0 means the input has ended. A read error is passed on unchanged.
    [[nodiscard]] std::expected<std::size_t, ReadError> read(std::span<std::byte> into);

    /// How many bytes the stream holds from its start.
    [[nodiscard]] std::uint64_t length() const;
    /// Fills `into` from `offset` for a guess only (`Source::read_hint`), without moving the stream.
    [[nodiscard]] bool read_hint(std::uint64_t offset, std::span<std::byte> into) const;
    /// How far the stream has read.
    [[nodiscard]] std::uint64_t offset() const { return offset_; }

private:
    std::variant<Source*, std::span<const std::byte>> from_;
    std::uint64_t offset_ = 0;
};

}  // namespace kestrix::zipcheck
