#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrix::zipcheck {

/// Leaves bytes a container grows by as they are, for the reads and decoders that overwrite them
/// at once: a zero-fill would be a second pass over every byte read. Values given explicitly are
/// kept as ever.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

using Bytes = std::vector<std::byte, UninitializedAllocator<std::byte>>;

/// `resize` and `reserve` that answer false where memory could not be had, instead of throwing:
/// a hostile size must end one decoding, not the check.
[[nodiscard]] bool try_resize(Bytes& bytes, std::size_t n);
[[nodiscard]] bool try_reserve(Bytes& bytes, std::size_t n);

enum class ReadErrorKind {
    unexpected_end,  // range outside the source, offset overflow, or the file ended early
    os_error,        // the operating system failed the read; `os_code` says why
    out_of_memory,   // read_range could not reserve its buffer
    cancelled,       // the check was cancelled before the read
};

/// A short text for the kind; "cancelled" for a read stopped by the cancel flag.
[[nodiscard]] std::string_view describe(ReadErrorKind kind);

struct ReadError {
    ReadErrorKind kind;
    int os_code = 0;
};

using ReadResult = std::expected<void, ReadError>;

/// For a person: the operating system's own message for an `os_error`, else the kind's text.
[[nodiscard]] std::string read_error_text(const ReadError& error);

/// The bytes [begin, end) of a source.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

/// What a source found of one four-byte signature while it read ahead: every offset of it below
/// `searched_to` outside `skipped`, ascending. A search need not read those bytes again, only
/// the stretches the source jumped, which are ascending and below `searched_to` too.
struct SweptSignatures {
    std::uint64_t searched_to = 0;
    std::span<const std::uint64_t> offsets;
    std::span<const ByteRange> skipped;
};

/// A random-access, read-only view of bytes with a known length. Used by one thread at a time.
class Source {
public:
    virtual ~Source() = default;

    [[nodiscard]] virtual std::uint64_t len() const = 0;
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    /// Fills `buffer` with exactly buffer.size() bytes from `offset`.
    [[nodiscard]] virtual ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) = 0;
    [[nodiscard]] virtual bool is_cancelled() const { return false; }
    /// [offset, offset + n) where the source already holds those bytes in one piece that stays
    /// unchanged for as long as the source lives; none otherwise, or where a read would fail:
    /// the caller then reads a copy, which also reports the failure.
    [[nodiscard]] virtual std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) {
        (void)offset;
        (void)n;
        return std::nullopt;
    }
    /// Lets a source that reads from the system serve the reads that follow from large windows
    /// read in file order, noting where `sig` occurs in them; others ignore it. Every read keeps
    /// its result: a window that cannot be read leaves the read to the source's usual path.
    virtual void start_sweep(std::span<const std::byte, 4> sig) { (void)sig; }
    /// What the sweep for `sig` found so far; nothing when none ran for it.
    [[nodiscard]] virtual SweptSignatures swept(std::span<const std::byte, 4> sig) const {
        (void)sig;
        return {};
    }
    /// Where the reads that follow the start of a sweep will fall, in an order other than the
    /// file's: a sweeping source may keep these pieces as it passes them and serve them from
    /// there, so that a read behind the sweep need not reach the system again. Others ignore it.
    virtual void expect_pieces(std::span<const ByteRange> pieces) { (void)pieces; }
    /// Reads `n` bytes from `offset`, as read_exact_at would and failing where it would, into a
    /// buffer the source keeps until its next such read, where it keeps one: a file then serves
    /// the reads that fall inside it from there. Else the bytes go into `spare`, which grows.
    [[nodiscard]] virtual std::expected<std::span<const std::byte>, ReadError> read_held(std::uint64_t offset,
                                                                                       std::size_t n, Bytes& spare);
    /// Fills `buffer` from `offset` for a guess that changes no result, such as how large a
    /// buffer to make: false where the bytes cannot be had without a read that the checks make
    /// and count themselves. By default only what `view` holds in place.
    [[nodiscard]] virtual bool read_hint(std::uint64_t offset, std::span<std::byte> buffer);
};

/// True when [offset, offset + n) lies inside a source of `len` bytes, without overflowing.
[[nodiscard]] constexpr bool range_inside(std::uint64_t offset, std::uint64_t n, std::uint64_t len) {
    return offset <= len && n <= len - offset;
}

/// Owns its bytes. Does not watch the cancel flag.
class MemorySource final : public Source {
public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    /// A copy of bytes held in any other buffer.
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    [[nodiscard]] std::uint64_t len() const override { return bytes_.size(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override;
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) override;
    [[nodiscard]] std::span<const std::byte> bytes() const { return bytes_; }
    /// Hands the bytes back; the source is empty afterwards.
    [[nodiscard]] Bytes release() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

/// A slice of a parent source, such as a stored archive inside an archive.
class WindowSource final : public Source {
public:
    WindowSource(Source& parent, std::uint64_t start, std::uint64_t length)
        : parent_(parent), start_(start), length_(length) {}
    [[nodiscard]] std::uint64_t len() const override { return length_; }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override;
    [[nodiscard]] bool is_cancelled() const override { return parent_.is_cancelled(); }
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) override;

private:
    Source& parent_;
    std::uint64_t start_;
    std::uint64_t length_;
};

/// Stops every read once the run's cancel flag is set, and remembers operating-system failures
/// so that the file ends up unreadable whatever the reading step made of the error.
class GuardedSource final : public Source {
public:
    GuardedSource(Source& inner, const std::atomic<bool>& cancel) : inner_(inner), cancel_(cancel) {}
    [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override;
    [[nodiscard]] bool is_cancelled() const override { return cancel_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) override;
    void start_sweep(std::span<const std::byte, 4> sig) override { inner_.start_sweep(sig); }
    [[nodiscard]] SweptSignatures swept(std::span<const std::byte, 4> sig) const override { return inner_.swept(sig); }
    void expect_pieces(std::span<const ByteRange> pieces) override { inner_.expect_pieces(pieces); }
    [[nodiscard]] bool read_hint(std::uint64_t offset, std::span<std::byte> buffer) override {
        return !is_cancelled() && inner_.read_hint(offset, buffer);
    }
    [[nodiscard]] std::expected<std::span<const std::byte>, ReadError> read_held(std::uint64_t offset, std::size_t n,
                                                                               Bytes& spare) override;

    [[nodiscard]] bool saw_cancel() const { return saw_cancel_; }
    [[nodiscard]] const std::optional<std::string>& io_error() const { return io_error_; }

private:
    void remember(const ReadError& error);

    Source& inner_;
    const std::atomic<bool>& cancel_;
    bool saw_cancel_ = false;
    std::optional<std::string> io_error_;
};

/// min(max, len - offset) bytes from `offset` in a new buffer; never reserves more than the source holds.
[[nodiscard]] std::expected<Bytes, ReadError> read_range(Source& src, std::uint64_t offset, std::uint64_t max);

/// The bytes read_range would give, seen in place where the source holds them, else copied.
class RangeBytes {
public:
    RangeBytes() = default;
    RangeBytes(RangeBytes&&) noexcept = default;  // a moved buffer keeps its bytes where they are
    RangeBytes& operator=(RangeBytes&&) noexcept = default;
    RangeBytes(const RangeBytes&) = delete;
    RangeBytes& operator=(const RangeBytes&) = delete;

    [[nodiscard]] std::span<const std::byte> bytes() const { return view_; }

private:
    friend std::expected<RangeBytes, ReadError> read_range_view(Source& src, std::uint64_t offset, std::uint64_t max);
    Bytes copy_;
    std::span<const std::byte> view_;
};
[[nodiscard]] std::expected<RangeBytes, ReadError> read_range_view(Source& src, std::uint64_t offset, std::uint64_t max);

/// The same bytes, seen in place where the source holds them, else read into the source's held
/// buffer or `buffer`, which grows as needed: a scan over many windows allocates once. The bytes
/// stay until the next call on the source.
[[nodiscard]] std::expected<std::span<const std::byte>, ReadError> read_range_into(Source& src, std::uint64_t offset,
                                                                                  std::uint64_t max, Bytes& buffer);

}  // namespace kestrix::zipcheck
