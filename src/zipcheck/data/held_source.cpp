/*
 * Serves reads and views of held bytes, asking the parent about cancellation before each one.
 */
#include "zipcheck/data/held_source.h"

namespace kestrix::zipcheck {

ReadResult HeldSource::read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) {
    if (parent_.is_cancelled()) return std::unexpected(ReadError{ReadErrorKind::cancelled});
    return bytes_.read_exact_at(offset, buffer);
}

std::optional<std::span<const std::byte>> HeldSource::view(std::uint64_t offset, std::uint64_t n) {
    if (parent_.is_cancelled()) return std::nullopt;
    return bytes_.view(offset, n);
}

Bytes HeldSource::release() {
    // The bytes outlive the claim here: what the caller receives is no longer counted by it.
    claim_.release();
    return bytes_.release();
}

}  // namespace kestrix::zipcheck
