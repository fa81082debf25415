#pragma once

#include "platform/file.h"
#include "zipcheck/source/source.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

namespace kestrix::zipcheck {

/// A file on disk, with its size fixed at opening and a small cache for the many short reads of an archive walk.
struct SweepLimits {
    /// Offsets noted at most: a file of packed headers could hold one every 31 bytes. Past it the
    /// search reads on from the last window noted whole.
    std::size_t notes = 262'144;
    /// A read further ahead than this jumps there rather than read the gap first, which keeps
    /// every read short; the gap is left to the search, and the notes go on after it.
    std::uint64_t longest_gap = 33'554'432;
    /// Gaps left to the search at most (64 KiB of them); at the next the notes end before it.
    std::size_t skips = 4'096;
    /// Bytes of expected pieces kept at most: the local headers and first pieces of about 28,000
    /// entries a directory lists out of file order. Pieces past it are read as before.
    std::size_t kept = 16'777'216;
};

/// A buffer whose first byte starts a cache line. The kernel copies a read into it about a third
/// faster than into one that starts 16 bytes into a line, as a plain allocation does. The few
/// bytes of slack keep it an ordinary allocation, which the heap reuses file after file.
class LineAlignedBytes {
public:
    static constexpr std::size_t line = 64;
    [[nodiscard]] bool allocate(std::size_t n);
    [[nodiscard]] std::byte* data() { return data_; }
    [[nodiscard]] const std::byte* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::span<std::byte> span() { return {data_, size_}; }
    [[nodiscard]] std::span<const std::byte> span() const { return {data_, size_}; }

private:
    std::unique_ptr<std::byte[]> raw_;
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

class FileSource final : public Source {
public:
    static constexpr std::size_t block_len = 65'536;
    static constexpr std::size_t cache_blocks = 4;
    /// Reads longer than this go straight to the file, so large reads never evict the walk's blocks;
    /// only a file of one block serves them from it.
    static constexpr std::size_t largest_cached_read = 32'767;

    /// A sweep reads windows of 1 MiB, overlapping by three bytes so that a signature across two
    /// of them is seen whole; larger ones were no faster.
    static constexpr std::size_t sweep_step = 1'048'576;
    static constexpr std::size_t sweep_window_len = sweep_step + 3;

    FileSource(platform::ReadOnlyFile file, std::uint64_t size, SweepLimits limits = {});

    [[nodiscard]] std::uint64_t len() const override { return size_; }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override;
    /// A file that fits one block, or one sweep window once the sweep has read it, is held whole,
    /// so its bytes can be seen in place.
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) override;
    /// Only a file larger than one block sweeps; the walk and the search then read each byte once.
    void start_sweep(std::span<const std::byte, 4> sig) override;
    [[nodiscard]] SweptSignatures swept(std::span<const std::byte, 4> sig) const override;
    /// Keeps the pieces as the sweep passes them; from here on the sweep reads every window
    /// rather than jump, at most `longest_gap` bytes further per read, so that none is missed.
    void expect_pieces(std::span<const ByteRange> pieces) override;
    /// Into a buffer of the file's own, which then serves every read inside it until the next:
    /// a search's headers and heads, read as it finds them, come from the window it just read.
    [[nodiscard]] std::expected<std::span<const std::byte>, ReadError> read_held(std::uint64_t offset, std::size_t n,
                                                                               Bytes& spare) override;
    /// One small read past the cache and the sweep, whose failure is nobody's concern.
    [[nodiscard]] bool read_hint(std::uint64_t offset, std::span<std::byte> buffer) override;

    /// How many positioned reads reached the file so far, and how many bytes they asked for.
    [[nodiscard]] std::uint64_t positioned_reads() const { return positioned_reads_; }
    [[nodiscard]] std::uint64_t bytes_read() const { return bytes_read_; }
    /// Start offsets of the cached blocks, least recently used first.
    [[nodiscard]] std::vector<std::uint64_t> cached_block_starts() const;

private:
    struct Block {
        std::uint64_t start = 0;
        LineAlignedBytes bytes;
    };

    /// Bytes from `window_start` on, read in file order; `searched_to` is where the notes end.
    struct Sweep {
        std::array<std::byte, 4> sig{};
        LineAlignedBytes window;
        std::size_t window_bytes = 0;
        std::uint64_t window_start = 0;
        std::uint64_t searched_to = 0;
        std::vector<std::uint64_t> found;
        std::vector<ByteRange> skipped;  // jumped, not read: below `searched_to` the search reads them
        bool started = false;
        bool active = false;  // reads are served from the windows
        bool noting = false;  // signatures are noted, and every window so far was read
        // Expected pieces, ascending and apart, and their bytes one after another in `kept`;
        // those below `kept_whole` were passed by the sweep and are held whole.
        std::vector<ByteRange> pieces;
        std::vector<std::size_t> piece_at;
        std::unique_ptr<std::byte[]> kept;
        std::size_t kept_whole = 0;
    };

    [[nodiscard]] ReadResult read_direct(std::uint64_t offset, std::span<std::byte> buffer);
    /// Fills `buffer` from the sweep's windows, reading ahead as far as it needs; false leaves the
    /// read to the block cache: it lies behind the sweep, or a window could not be read.
    [[nodiscard]] bool read_swept(std::uint64_t offset, std::span<std::byte> buffer);
    [[nodiscard]] bool advance_sweep(std::uint64_t to);
    void note_signatures();
    void keep_pieces();
    /// Fills `buffer` from a piece held whole; false where none holds all of it.
    [[nodiscard]] bool read_kept(std::uint64_t offset, std::span<std::byte> buffer) const;
    [[nodiscard]] bool note(std::uint64_t offset);
    [[nodiscard]] bool skip(std::uint64_t from, std::uint64_t to);
    /// The cached block that starts at `start`, read from the file on a miss; it becomes the most recently used.
    [[nodiscard]] std::expected<const Block*, ReadError> block_at(std::uint64_t start);

    platform::ReadOnlyFile file_;
    std::uint64_t size_;
    // Least recently used first; only the first `used_` entries hold blocks.
    std::array<Block, cache_blocks> blocks_{};
    std::size_t used_ = 0;
    std::uint64_t positioned_reads_ = 0;
    std::uint64_t bytes_read_ = 0;
    Sweep sweep_;
    SweepLimits sweep_limits_;
    LineAlignedBytes held_;
    ByteRange held_range_;  // what `held_` holds; empty while it is being filled
};

[[nodiscard]] ReadError to_read_error(const platform::FileError& error);

/// Opens a file for reading and takes its size from the open handle.
[[nodiscard]] std::expected<FileSource, ReadError> open_file_source(const std::filesystem::path& path,
                                                                  SweepLimits sweep_limits = {});

}  // namespace kestrix::zipcheck
