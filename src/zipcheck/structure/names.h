#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::zipcheck {

enum class NameDecoding { strict, lenient };

/// UTF-8 under flag bit 11, code page 437 otherwise. Strict decoding fails on invalid UTF-8;
/// lenient decoding replaces each invalid sequence with U+FFFD.
[[nodiscard]] std::optional<std::string> decode_entry_name(std::span<const std::byte> raw, std::uint16_t flags,
                                                           NameDecoding decoding);

/// Whether `raw` decodes, strictly or leniently, to exactly its own bytes: ASCII in either
/// encoding, or valid UTF-8 under flag bit 11. Such a name can be read where it is stored.
[[nodiscard]] bool reads_as_stored(std::span<const std::byte> raw, std::uint16_t flags);

/// Whether normalize_entry_name leaves `name` as it is (no NUL, no backslash).
[[nodiscard]] bool normalizes_to_itself(std::string_view name);

/// Whether `raw` decodes to exactly `name`. A name that reads as stored is compared as it
/// stands and code page 437 character by character: only invalid UTF-8 read leniently is decoded
/// into a string of its own first.
[[nodiscard]] bool decodes_to(std::span<const std::byte> raw, std::uint16_t flags, NameDecoding decoding,
                              std::string_view name);

/// The name cut at its first NUL, with backslashes turned into '/'.
[[nodiscard]] std::string normalize_entry_name(std::string_view name);

/// The Info-ZIP Unicode Path of an extra area (version and CRC skipped, not checked), or nothing.
[[nodiscard]] std::optional<std::string> find_unicode_path(std::span<const std::byte> extra);

[[nodiscard]] std::string with_forward_slashes(std::string_view name);

/// Full Unicode lower-casing. Most entry names are ASCII, which lower-case the same by table, so
/// they skip the round trip through UTF-16.
[[nodiscard]] std::string lower_name(std::string_view name);

}  // namespace kestrix::zipcheck
