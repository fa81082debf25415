/*
 * Serves ranges of bytes from memory, from a slice of another source and through a wrapper that
 * checks a cancel flag, and reports failures as values. A request passes from the free helpers at
 * the end through any wrappers, which hold references to the source beneath them, down to the
 * source that has the bytes. The helpers first cut a request to the source's length. Those that
 * can return bytes in place ask `view` first and read a copy only when it declines, so that read
 * is what reports an error or a cancel.
 */
#include "zipcheck/source/source.h"

#include "platform/file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kestrix::zipcheck {

std::string_view describe(ReadErrorKind kind) {
    switch (kind) {
        case ReadErrorKind::unexpected_end: return "unexpected end of data";
        case ReadErrorKind::os_error: return "operating-system error";
        case ReadErrorKind::out_of_memory: return "out of memory";
        case ReadErrorKind::cancelled: return "cancelled";
    }
    // Reached only by a value outside the enumerators; with no `default`, compilers can warn when
    // a new kind lacks a text.
    return {};
}

std::string read_error_text(const ReadError& error) {
    // An `os_error` whose code is 0 has no system message to look up, so it gets the kind's
    // general text.
    if (error.kind == ReadErrorKind::os_error && error.os_code != 0) return platform::system_message(error.os_code);
    return std::string(describe(error.kind));
}

namespace {

// What the allocator or the vector throws when memory cannot be had, as false.
template <class Grow>
bool without_throwing(Grow grow) {
    try {
        grow();
    } catch (const std::bad_alloc&) {
        // A size beyond the vector's `max_size` throws `length_error`, which is not a `bad_alloc`,
        // so both need a handler.
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

bool try_resize(Bytes& bytes, std::size_t n) {
    return without_throwing([&] { bytes.resize(n); });
}

bool try_reserve(Bytes& bytes, std::size_t n) {
    return without_throwing([&] { bytes.reserve(n); });
}

ReadResult MemorySource::read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) {
    // With 10 bytes held, 3 bytes from offset 8 are refused because only 2 remain, while 0 bytes
    // from offset 10 pass.
    if (!range_inside(offset, buffer.size(), bytes_.size())) return std::unexpected(ReadError{ReadErrorKind::unexpected_end});
    // An empty span may carry a null pointer, which `memcpy` must not be given even for a length
    // of 0.
    if (!buffer.empty()) std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
    return {};
}

std::optional<std::span<const std::byte>> MemorySource::view(std::uint64_t offset, std::uint64_t n) {
    if (!range_inside(offset, n, bytes_.size())) return std::nullopt;
    return std::span<const std::byte>(bytes_).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
}

std::optional<std::span<const std::byte>> WindowSource::view(std::uint64_t offset, std::uint64_t n) {
    // The second test keeps `start_ + offset` from wrapping round to a low offset of the parent.
    // Whether the sum lies inside the parent is left for the parent to check.
    if (!range_inside(offset, n, length_) || offset > UINT64_MAX - start_) return std::nullopt;
    return parent_.view(start_ + offset, n);
}

std::optional<std::span<const std::byte>> GuardedSource::view(std::uint64_t offset, std::uint64_t n) {
    // Declining here does not set `saw_cancel_`; the read a caller falls back to does that.
    if (is_cancelled()) return std::nullopt;
    return inner_.view(offset, n);
}

ReadResult WindowSource::read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) {
    if (!range_inside(offset, buffer.size(), length_) || offset > UINT64_MAX - start_)
        return std::unexpected(ReadError{ReadErrorKind::unexpected_end});
    return parent_.read_exact_at(start_ + offset, buffer);
}

ReadResult GuardedSource::read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) {
    if (is_cancelled()) {
        saw_cancel_ = true;
        return std::unexpected(ReadError{ReadErrorKind::cancelled});
    }
    auto result = inner_.read_exact_at(offset, buffer);
    if (!result) remember(result.error());
    return result;
}

std::expected<std::span<const std::byte>, ReadError> GuardedSource::read_held(std::uint64_t offset, std::size_t n,
                                                                            Bytes& spare) {
    if (is_cancelled()) {
        saw_cancel_ = true;
        return std::unexpected(ReadError{ReadErrorKind::cancelled});
    }
    auto result = inner_.read_held(offset, n, spare);
    if (!result) remember(result.error());
    return result;
}

void GuardedSource::remember(const ReadError& error) {
    // The first failure stays and later ones are dropped. Running out of memory is kept too, while
    // `unexpected_end` is left to the caller.
    if (error.kind != ReadErrorKind::unexpected_end && !io_error_) io_error_.emplace(read_error_text(error));
}

namespace {

// What a read from `offset` of at most `max` bytes can get.
std::uint64_t readable(const Source& src, std::uint64_t offset, std::uint64_t max) {
    const std::uint64_t len = src.len();
    // With 100 bytes, offset 90 and `max` 64 this gives 10. The comparison comes first because
    // `len - offset` would wrap for an offset past the end.
    return std::min(max, offset >= len ? 0 : len - offset);
}

ReadResult grow_to(Bytes& buffer, std::uint64_t n) {
    // Never shrinks, so a buffer used again can be longer than `n`.
    if (buffer.size() >= n) return {};
    if (!try_resize(buffer, static_cast<std::size_t>(n))) return std::unexpected(ReadError{ReadErrorKind::out_of_memory});
    return {};
}

}  // namespace

bool Source::read_hint(std::uint64_t offset, std::span<std::byte> buffer) {
    const auto held = view(offset, buffer.size());
    if (!held) return false;
    std::ranges::copy(*held, buffer.begin());
    return true;
}

std::expected<std::span<const std::byte>, ReadError> Source::read_held(std::uint64_t offset, std::size_t n, Bytes& spare) {
    if (auto grown = grow_to(spare, n); !grown) return std::unexpected(grown.error());
    // Only the first `n` bytes belong to this read, as `spare` may still be longer from an earlier
    // one. The span returned points into `spare` and ends with its next reallocation.
    const auto piece = std::span(spare).first(n);
    if (auto read = read_exact_at(offset, piece); !read) return std::unexpected(read.error());
    return piece;
}

std::expected<Bytes, ReadError> read_range(Source& src, std::uint64_t offset, std::uint64_t max) {
    const std::uint64_t n = readable(src, offset, max);
    Bytes out;
    // Nothing to read counts as success without a call to `read_exact_at`, so even a cancelled
    // source gives an empty result here.
    if (n == 0) return out;
    if (auto grown = grow_to(out, n); !grown) return std::unexpected(grown.error());
    if (auto read = src.read_exact_at(offset, out); !read) return std::unexpected(read.error());
    return out;
}

std::expected<RangeBytes, ReadError> read_range_view(Source& src, std::uint64_t offset, std::uint64_t max) {
    const std::uint64_t n = readable(src, offset, max);
    RangeBytes out;
    if (n == 0) return out;
    if (const auto held = src.view(offset, n)) {
        out.view_ = *held;
        return out;
    }
    auto copy = read_range(src, offset, n);
    if (!copy) return std::unexpected(copy.error());
    out.copy_ = std::move(*copy);
    // Set after the move, so that the span refers to the buffer `out` itself owns.
    out.view_ = out.copy_;
    return out;
}

std::expected<std::span<const std::byte>, ReadError> read_range_into(Source& src, std::uint64_t offset,
                                                                   std::uint64_t max, Bytes& buffer) {
    const std::uint64_t n = readable(src, offset, max);
    if (n == 0) return std::span<const std::byte>{};
    if (const auto held = src.view(offset, n)) return *held;
    // Callers must use the span returned, not `buffer`, which a source with its own held buffer
    // may leave untouched.
    return src.read_held(offset, static_cast<std::size_t>(n), buffer);
}

}  // namespace kestrix::zipcheck
