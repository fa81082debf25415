#pragma once

#include "platform/file.h"
#include "zipcheck/source/source.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>

namespace kestrix::zipcheck {

/// A file on disk, with its size fixed at opening and a small cache for the many short reads of an archive walk.
class FileSource final : public Source {
public:
    static constexpr std::size_t block_len = 65'536;
    static constexpr std::size_t cache_blocks = 4;
    /// Reads longer than this go straight to the file, so large reads never evict the walk's blocks;
    /// only a file of one block serves them from it.
    static constexpr std::size_t largest_cached_read = 32'767;

    FileSource(platform::ReadOnlyFile file, std::uint64_t size);

    [[nodiscard]] std::uint64_t len() const override { return size_; }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override;
    /// A file that fits one block is read once and kept whole, so its bytes can be seen in place.
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) override;

    /// How many positioned reads reached the file so far.
    [[nodiscard]] std::uint64_t positioned_reads() const { return positioned_reads_; }
    /// Start offsets of the cached blocks, least recently used first.
    [[nodiscard]] std::vector<std::uint64_t> cached_block_starts() const;

private:
    struct Block {
        std::uint64_t start = 0;
        Bytes bytes;
    };

    [[nodiscard]] ReadResult read_direct(std::uint64_t offset, std::span<std::byte> buffer);
    /// The cached block that starts at `start`, read from the file on a miss; it becomes the most recently used.
    [[nodiscard]] std::expected<const Block*, ReadError> block_at(std::uint64_t start);

    platform::ReadOnlyFile file_;
    std::uint64_t size_;
    // Least recently used first; only the first `used_` entries hold blocks.
    std::array<Block, cache_blocks> blocks_{};
    std::size_t used_ = 0;
    std::uint64_t positioned_reads_ = 0;
};

/// Opens a file for reading and takes its size from the open handle.
[[nodiscard]] std::expected<FileSource, ReadError> open_file_source(const std::filesystem::path& path);

}  // namespace kestrix::zipcheck
