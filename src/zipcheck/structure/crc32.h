#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <zlib.h>

namespace kestrix::zipcheck {

/// CRC-32 with the ZIP polynomial, fed piece by piece.
class Crc32 {
public:
    void update(std::span<const std::byte> bytes) {
        value_ = crc32_z(value_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    }
    [[nodiscard]] std::uint32_t value() const { return static_cast<std::uint32_t>(value_); }

private:
    uLong value_ = crc32_z(0, nullptr, 0);
};

[[nodiscard]] inline std::uint32_t crc32_of(std::span<const std::byte> bytes) {
    Crc32 crc;
    crc.update(bytes);
    return crc.value();
}

}  // namespace kestrix::zipcheck
