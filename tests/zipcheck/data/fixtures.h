#pragma once

#include "zipcheck/source/source.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Compressed fixtures are made here by the libraries themselves, then cut or corrupted by the tests.
namespace kestrix::zipcheck::fixtures {

[[nodiscard]] Bytes bytes_of(std::string_view text);
[[nodiscard]] std::string text_of(std::span<const std::byte> bytes);
[[nodiscard]] Bytes join(std::initializer_list<Bytes> parts);
/// `n` bytes of a repeating printable pattern (no tabs, no control bytes, lines of 64 characters).
[[nodiscard]] Bytes printable_text(std::size_t n);
/// `n` bytes from a fixed seed, so failures repeat.
[[nodiscard]] Bytes random_bytes(std::size_t n, std::uint32_t seed = 1);

[[nodiscard]] Bytes gzip(std::span<const std::byte> data);
/// One gzip member whose header carries a comment of `comment_len` bytes, to place the member's end exactly.
[[nodiscard]] Bytes gzip_with_comment(std::span<const std::byte> data, std::size_t comment_len);
/// `level` is also the block size in units of 100 kB.
[[nodiscard]] Bytes bzip2(std::span<const std::byte> data, int level = 1);
[[nodiscard]] Bytes xz(std::span<const std::byte> data);
/// An xz stream whose block header announces the LZMA2 dictionary of `dictionary_byte` (40: 4 GiB - 1).
[[nodiscard]] Bytes xz_declaring_dictionary(std::span<const std::byte> data, std::uint8_t dictionary_byte);
/// The ".lzma" format with an end marker and an unknown size, as `xz --format=lzma` writes it. The small
/// default dictionary keeps the encoder's memory, and so each test process's start, small.
[[nodiscard]] Bytes lzma_alone(std::span<const std::byte> data, std::uint32_t dictionary = 1u << 16);

/// A small stored ZIP archive holding one file, enough for anything that looks for "PK".
[[nodiscard]] Bytes tiny_zip();

}  // namespace kestrix::zipcheck::fixtures
