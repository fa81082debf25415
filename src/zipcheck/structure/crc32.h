#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#if KESTRIX_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

namespace kestrix::zipcheck {

/// CRC-32 with the ZIP polynomial, fed piece by piece. Where isa-l is built in it sums the bytes
/// (several times zlib's speed on the data of nested archives); both give the same values.
class Crc32 {
public:
    void update(std::span<const std::byte> bytes) {
#if KESTRIX_HAVE_ISAL
        value_ = crc32_gzip_refl(value_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
#else
        value_ = static_cast<std::uint32_t>(crc32_z(value_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
#endif
    }
    [[nodiscard]] std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_ = 0;
};

[[nodiscard]] inline std::uint32_t crc32_of(std::span<const std::byte> bytes) {
    Crc32 crc;
    crc.update(bytes);
    return crc.value();
}

}  // namespace kestrix::zipcheck
