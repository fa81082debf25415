#include "zipcheck/source/file_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace kestrix::zipcheck {

ReadError to_read_error(const platform::FileError& error) {
    switch (error.kind) {
        case platform::FileError::Kind::end_of_file: return ReadError{ReadErrorKind::unexpected_end};
        case platform::FileError::Kind::os_error: return ReadError{ReadErrorKind::os_error, error.os_code};
    }
    return ReadError{ReadErrorKind::os_error, error.os_code};
}

bool LineAlignedBytes::allocate(std::size_t n) {
    raw_.reset(new (std::nothrow) std::byte[n + line - 1]);
    if (!raw_) {
        data_ = nullptr;
        size_ = 0;
        return false;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(raw_.get());
    data_ = raw_.get() + (line - at % line) % line;
    size_ = n;
    return true;
}

FileSource::FileSource(platform::ReadOnlyFile file, std::uint64_t size, SweepLimits limits)
    : file_(std::move(file)), size_(size), sweep_limits_(limits) {}

std::vector<std::uint64_t> FileSource::cached_block_starts() const {
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 0; i < used_; ++i) starts.push_back(blocks_[i].start);
    return starts;
}

ReadResult FileSource::read_direct(std::uint64_t offset, std::span<std::byte> buffer) {
    ++positioned_reads_;
    bytes_read_ += buffer.size();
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
    if (!fresh.bytes.allocate(static_cast<std::size_t>(std::min<std::uint64_t>(block_len, size_ - start))))
        return std::unexpected(ReadError{ReadErrorKind::out_of_memory});
    if (auto read = read_direct(start, fresh.bytes.span()); !read) return std::unexpected(read.error());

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
    if (sweep_.active && read_swept(offset, buffer)) return {};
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
        const std::span<const std::byte> from = (*block)->bytes.span();
        if (inside >= from.size()) return std::unexpected(ReadError{ReadErrorKind::unexpected_end});
        const std::size_t n = std::min(from.size() - inside, buffer.size() - done);
        std::memcpy(buffer.data() + done, from.data() + inside, n);
        done += n;
    }
    return {};
}

std::optional<std::span<const std::byte>> FileSource::view(std::uint64_t offset, std::uint64_t n) {
    // A sweep's one window over a whole file never moves again.
    if (sweep_.active && sweep_.window_bytes == size_ && range_inside(offset, n, size_))
        return std::as_const(sweep_.window).span().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
    // Only block 0 then ever exists: it is never evicted, and moving blocks keeps their buffers.
    if (size_ > block_len || !range_inside(offset, n, size_)) return std::nullopt;
    auto block = block_at(0);
    if (!block || (*block)->bytes.size() != size_) return std::nullopt;
    return (*block)->bytes.span().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
}

void FileSource::start_sweep(std::span<const std::byte, 4> sig) {
    if (size_ <= block_len || sweep_.started) return;
    sweep_.started = true;
    if (!sweep_.window.allocate(static_cast<std::size_t>(std::min<std::uint64_t>(sweep_window_len, size_))))
        return;  // the walk and the search read as they would without a sweep
    std::ranges::copy(sig, sweep_.sig.begin());
    sweep_.active = true;
    sweep_.noting = true;
}

SweptSignatures FileSource::swept(std::span<const std::byte, 4> sig) const {
    if (!std::ranges::equal(sig, sweep_.sig) || sweep_.searched_to == 0) return {};
    // A gap whose far side was never noted (its window failed, or the notes ran out there) is
    // part of what the search reads on from `searched_to`.
    const auto noted_past = std::ranges::find_if(sweep_.skipped, [this](const ByteRange& r) { return r.begin >= sweep_.searched_to; });
    return {sweep_.searched_to, sweep_.found,
            std::span(sweep_.skipped).first(static_cast<std::size_t>(noted_past - sweep_.skipped.begin()))};
}

bool FileSource::read_swept(std::uint64_t offset, std::span<std::byte> buffer) {
    if (offset < sweep_.window_start) return false;
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t at = offset + done;
        const std::uint64_t window_end = sweep_.window_start + sweep_.window_bytes;
        if (at >= window_end) {
            if (!advance_sweep(at)) return false;
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(window_end - at, buffer.size() - done));
        std::memcpy(buffer.data() + done, sweep_.window.data() + (at - sweep_.window_start), n);
        done += n;
    }
    return true;
}

bool FileSource::advance_sweep(std::uint64_t to) {
    std::uint64_t next = sweep_.window_bytes == 0 ? sweep_.window_start : sweep_.window_start + sweep_step;
    const std::uint64_t wanted = to - to % sweep_step;
    if (wanted > next && wanted - next > sweep_limits_.longest_gap) {
        // The search reads the gap itself, once; every window after it is noted as before.
        if (sweep_.noting && !skip(next, wanted)) sweep_.noting = false;
        next = wanted;
    }
    while (next <= to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sweep_window_len, size_ - next));
        sweep_.window_start = next;
        sweep_.window_bytes = 0;
        if (!read_direct(next, sweep_.window.span().first(n))) {
            // The usual path reads again and meets, or not, the same failure; the search reads on
            // from where the notes end.
            sweep_.active = false;
            sweep_.noting = false;
            return false;
        }
        sweep_.window_bytes = n;
        if (sweep_.noting) note_signatures();
        if (to < next + n) return true;
        next += sweep_step;
    }
    return true;
}

void FileSource::note_signatures() {
    const std::string_view hay(reinterpret_cast<const char*>(sweep_.window.data()), sweep_.window_bytes);
    const std::string_view needle(reinterpret_cast<const char*>(sweep_.sig.data()), sweep_.sig.size());
    const std::size_t counted = std::min(sweep_step, sweep_.window_bytes);
    const std::size_t kept = sweep_.found.size();
    for (auto at = hay.find(needle); at != std::string_view::npos && at < counted; at = hay.find(needle, at + 1)) {
        if (!note(sweep_.window_start + at)) {
            // The search reads this window and those after it itself.
            sweep_.found.resize(kept);
            sweep_.noting = false;
            return;
        }
    }
    sweep_.searched_to = sweep_.window_start + counted;
}

bool FileSource::note(std::uint64_t offset) {
    if (sweep_.found.size() >= sweep_limits_.notes) return false;
    try {
        sweep_.found.push_back(offset);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool FileSource::skip(std::uint64_t from, std::uint64_t to) {
    if (sweep_.skipped.size() >= sweep_limits_.skips) return false;
    try {
        sweep_.skipped.push_back({from, to});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::expected<FileSource, ReadError> open_file_source(const std::filesystem::path& path, SweepLimits sweep_limits) {
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return std::unexpected(to_read_error(file.error()));
    auto size = file->size();
    if (!size) return std::unexpected(to_read_error(size.error()));
    return FileSource(std::move(*file), *size, sweep_limits);
}

}  // namespace kestrix::zipcheck
