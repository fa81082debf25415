#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrix::zipcheck {

/// Little-endian fields from hostile bytes. A read past the end yields 0 (or an empty span)
/// and clears ok(), so a record of variable length is read whole and checked once; one read
/// from a buffer of its fixed length cannot fail.
class LeReader {
public:
    explicit LeReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    [[nodiscard]] std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    [[nodiscard]] std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    [[nodiscard]] std::uint64_t u64() { return take(8); }

    /// The next n bytes, or an empty span (and a cleared ok()) when fewer remain.
    [[nodiscard]] std::span<const std::byte> bytes(std::size_t n) {
        if (!has(n)) return {};
        auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    /// Up to n bytes: what a record declares, cut where the data ends. Never clears ok().
    [[nodiscard]] std::span<const std::byte> bytes_at_most(std::size_t n) {
        const std::size_t got = n < remaining() ? n : remaining();
        auto out = bytes_.subspan(pos_, got);
        pos_ += got;
        return out;
    }
    void skip(std::size_t n) {
        if (has(n)) pos_ += n;
    }

    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }
    [[nodiscard]] std::size_t position() const { return pos_; }
    [[nodiscard]] bool ok() const { return ok_; }

private:
    bool has(std::size_t n) {
        if (remaining() >= n) return true;
        ok_ = false;
        pos_ = bytes_.size();
        return false;
    }
    std::uint64_t take(std::size_t n) {
        if (!has(n)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(std::to_integer<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
        pos_ += n;
        return v;
    }

    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace kestrix::zipcheck
