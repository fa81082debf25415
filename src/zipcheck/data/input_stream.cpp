/*
 * Hands out bytes in order from a source or a memory span, whichever the variant holds; `read`
 * alone moves the offset, while hints and length leave it untouched.
 */
#include "zipcheck/data/input_stream.h"

#include <algorithm>
#include <cstring>

namespace kestrix::zipcheck {

std::expected<std::size_t, ReadError> InputStream::read(std::span<std::byte> into) {
    if (auto* const* source = std::get_if<Source*>(&from_)) {
        const std::uint64_t len = (*source)->len();
        // Zero once the offset reaches the length, not a wrapped difference: at offset 8 of 10
        // with room for 4, `n` becomes 2.
        const std::uint64_t left = offset_ < len ? len - offset_ : 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, into.size()));
        if (n == 0) return 0;
        // The offset moves only after a successful read, so an error leaves it in place.
        if (auto read = (*source)->read_exact_at(offset_, into.first(n)); !read) return std::unexpected(read.error());
        offset_ += n;
        return n;
    }
    const auto memory = std::get<std::span<const std::byte>>(from_);
    const std::size_t left = offset_ < memory.size() ? memory.size() - static_cast<std::size_t>(offset_) : 0;
    const std::size_t n = std::min(left, into.size());
    if (n > 0) std::memcpy(into.data(), memory.data() + offset_, n);
    offset_ += n;
    return n;
}

bool InputStream::read_hint(std::uint64_t offset, std::span<std::byte> into) const {
    if (auto* const* source = std::get_if<Source*>(&from_)) return (*source)->read_hint(offset, into);
    const auto memory = std::get<std::span<const std::byte>>(from_);
    // Subtracting avoids a sum that could wrap: 4 bytes at offset 8 of 10 are refused, as 4 > 2.
    if (offset > memory.size() || into.size() > memory.size() - offset) return false;
    std::memcpy(into.data(), memory.data() + offset, into.size());
    return true;
}

std::uint64_t InputStream::length() const {
    if (auto* const* source = std::get_if<Source*>(&from_)) return (*source)->len();
    return std::get<std::span<const std::byte>>(from_).size();
}

}  // namespace kestrix::zipcheck
