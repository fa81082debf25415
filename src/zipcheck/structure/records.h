#pragma once

#include "zipcheck/source/source.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::zipcheck {

using Signature = std::array<std::byte, 4>;

[[nodiscard]] constexpr Signature signature(std::uint8_t a, std::uint8_t b) {
    return {std::byte{0x50}, std::byte{0x4B}, std::byte{a}, std::byte{b}};
}

inline constexpr Signature local_header_sig = signature(3, 4);
inline constexpr Signature central_header_sig = signature(1, 2);
inline constexpr Signature end_record_sig = signature(5, 6);
inline constexpr Signature zip64_end_record_sig = signature(6, 6);
inline constexpr Signature zip64_locator_sig = signature(6, 7);
inline constexpr Signature data_descriptor_sig = signature(7, 8);

inline constexpr std::size_t end_record_len = 22;        // then the comment
inline constexpr std::size_t max_comment_len = 65'535;
inline constexpr std::size_t zip64_locator_len = 20;     // directly before the end record
inline constexpr std::size_t zip64_end_record_len = 56;  // directly before the locator
inline constexpr std::size_t central_header_len = 46;    // then name, extra, comment
inline constexpr std::size_t local_header_len = 30;      // then name, extra
inline constexpr std::size_t max_local_name_len = 4'096;

inline constexpr std::uint16_t extra_zip64 = 0x0001;
inline constexpr std::uint16_t extra_unicode_path = 0x7075;
inline constexpr std::uint32_t zip64_marker = 0xFFFF'FFFF;

inline constexpr std::uint16_t flag_encrypted = 1u << 0;
inline constexpr std::uint16_t flag_data_descriptor = 1u << 3;
inline constexpr std::uint16_t flag_patched_data = 1u << 5;
inline constexpr std::uint16_t flag_strong_encryption = 1u << 6;
inline constexpr std::uint16_t flag_utf8_name = 1u << 11;

inline constexpr std::uint8_t host_unix = 3;
inline constexpr std::uint8_t max_version_needed = 63;

enum class Method : std::uint16_t { stored = 0, deflate = 8, bzip2 = 12, lzma = 14 };

/// The located end of central directory record, with offsets as the archive counts them.
struct ZipEnd {
    std::uint64_t entry_count = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t archive_start = 0;  // non-zero when data (a program stub) precedes the archive
    bool comment_ends_source = false;
};

/// One central directory entry; `local_header_offset` is absolute in the source. Its texts and
/// extra are views: into the `CentralDirectory` it was read from, or whatever else made it.
struct ZipEntry {
    std::string_view name;
    std::string_view normalized_name;
    std::span<const std::byte> extra;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t external_attributes = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint8_t host_system = 0;
};

struct LocalHeader {
    Bytes name;
    Bytes extra;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;

    /// Bytes from the signature to the entry's data.
    [[nodiscard]] std::uint64_t total_len() const { return local_header_len + name.size() + extra.size(); }
};

[[nodiscard]] inline bool starts_with(std::span<const std::byte> bytes, const Signature& sig) {
    return bytes.size() >= sig.size() && std::equal(sig.begin(), sig.end(), bytes.begin());
}

/// File bytes seen as the raw text they will be decoded from.
[[nodiscard]] inline std::string_view as_chars(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace kestrix::zipcheck
