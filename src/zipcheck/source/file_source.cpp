#include "zipcheck/source/file_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace kestrix::zipcheck {

namespace {

ReadError to_read_error(const platform::FileError& error) {
    switch (error.kind) {
        case platform::FileError::Kind::end_of_file: return ReadError{ReadErrorKind::unexpected_end};
        case platform::FileError::Kind::os_error: return ReadError{ReadErrorKind::os_error, error.os_code};
    }
    return ReadError{ReadErrorKind::os_error, error.os_code};
}

}  // namespace

FileSource::FileSource(platform::ReadOnlyFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

std::vector<std::uint64_t> FileSource::cached_block_starts() const {
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 0; i < used_; ++i) starts.push_back(blocks_[i].start);
    return starts;
}

ReadResult FileSource::read_direct(std::uint64_t offset, std::span<std::byte> buffer) {
    ++positioned_reads_;
    if (auto read = file_.read_at(offset, buffer); !read) return std::unexpected(to_read_error(read.error()));
    return {};
}

std::expected<const FileSource::Block*, ReadError> FileSource::block_at(std::uint64_t start) {
    const auto cached = std::find_if(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(used_),
                                     [start](const Block& b) { return b.start == start; });
    if (cached != blocks_.begin() + static_cast<std::ptrdiff_t>(used_)) {
        std::rotate(cached, cached + 1, blocks_.begin() + static_cast<std::ptrdiff_t>(used_));
        return &blocks_[used_ - 1];
    }

    Block fresh;
    fresh.start = start;
    try {
        fresh.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block_len, size_ - start)));
    } catch (const std::bad_alloc&) {
        return std::unexpected(ReadError{ReadErrorKind::out_of_memory});
    }
    if (auto read = read_direct(start, fresh.bytes); !read) return std::unexpected(read.error());

    if (used_ == cache_blocks) {
        std::rotate(blocks_.begin(), blocks_.begin() + 1, blocks_.end());
        --used_;
    }
    blocks_[used_] = std::move(fresh);
    ++used_;
    return &blocks_[used_ - 1];
}

ReadResult FileSource::read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) {
    if (!range_inside(offset, buffer.size(), size_)) return std::unexpected(ReadError{ReadErrorKind::unexpected_end});
    // A file of one block is read whole at its first read, so even its long reads come from the block.
    if (buffer.size() > largest_cached_read && size_ > block_len) return read_direct(offset, buffer);

    // The walk's reads come in runs within one block: the most recent one answers them as it stands.
    if (used_ > 0) {
        const Block& recent = blocks_[used_ - 1];
        if (offset >= recent.start && range_inside(offset - recent.start, buffer.size(), recent.bytes.size())) {
            if (!buffer.empty()) std::memcpy(buffer.data(), recent.bytes.data() + (offset - recent.start), buffer.size());
            return {};
        }
    }

    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t at = offset + done;
        const std::uint64_t start = at - at % block_len;
        auto block = block_at(start);
        if (!block) return std::unexpected(block.error());
        const std::size_t inside = static_cast<std::size_t>(at - start);
        const std::span<const std::byte> from = (*block)->bytes;
        if (inside >= from.size()) return std::unexpected(ReadError{ReadErrorKind::unexpected_end});
        const std::size_t n = std::min(from.size() - inside, buffer.size() - done);
        std::memcpy(buffer.data() + done, from.data() + inside, n);
        done += n;
    }
    return {};
}

std::optional<std::span<const std::byte>> FileSource::view(std::uint64_t offset, std::uint64_t n) {
    // Only block 0 then ever exists: it is never evicted, and moving blocks keeps their buffers.
    if (size_ > block_len || !range_inside(offset, n, size_)) return std::nullopt;
    auto block = block_at(0);
    if (!block || (*block)->bytes.size() != size_) return std::nullopt;
    return std::span<const std::byte>((*block)->bytes).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
}

std::expected<FileSource, ReadError> open_file_source(const std::filesystem::path& path) {
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return std::unexpected(to_read_error(file.error()));
    auto size = file->size();
    if (!size) return std::unexpected(to_read_error(size.error()));
    return FileSource(std::move(*file), *size);
}

}  // namespace kestrix::zipcheck
