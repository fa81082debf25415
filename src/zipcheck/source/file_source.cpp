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
    if (!buffer.empty() && offset >= held_range_.begin && offset + buffer.size() <= held_range_.end) {
        std::memcpy(buffer.data(), held_.data() + (offset - held_range_.begin), buffer.size());
        return {};
    }
    if (read_kept(offset, buffer)) return {};
    // The sweep reads on to every byte ahead of it when pieces are expected: a block read now
    // would be read a second time.
    if (sweep_.active && !sweep_.pieces.empty() && offset >= sweep_.window_start) return read_direct(offset, buffer);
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

bool FileSource::read_hint(std::uint64_t offset, std::span<std::byte> buffer) {
    if (!range_inside(offset, buffer.size(), size_)) return false;
    if (const auto held = view(offset, buffer.size())) {
        std::ranges::copy(*held, buffer.begin());
        return true;
    }
    return read_direct(offset, buffer).has_value();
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
    std::uint64_t last = to;
    if (wanted > next && wanted - next > sweep_limits_.longest_gap) {
        if (!sweep_.pieces.empty()) {
            // Expected pieces lie in the gap: read on towards them by no more than a jump's
            // length per read, and leave this read to the file.
            last = next + sweep_limits_.longest_gap;
        } else {
            // The search reads the gap itself, once; every window after it is noted as before.
            if (sweep_.noting && !skip(next, wanted)) sweep_.noting = false;
            next = wanted;
        }
    }
    while (next <= last) {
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
        keep_pieces();
        if (to < next + n) return true;
        next += sweep_step;
    }
    return last == to;
}

std::expected<std::span<const std::byte>, ReadError> FileSource::read_held(std::uint64_t offset, std::size_t n,
                                                                         Bytes& spare) {
    held_range_ = {};
    if (held_.size() < n && !held_.allocate(n)) return Source::read_held(offset, n, spare);
    const auto into = held_.span().first(n);
    if (auto read = read_exact_at(offset, into); !read) return std::unexpected(read.error());
    held_range_ = {offset, offset + n};
    return into;
}

void FileSource::keep_pieces() {
    const std::uint64_t begin = sweep_.window_start;
    const std::uint64_t end = begin + sweep_.window_bytes;
    for (std::size_t i = sweep_.kept_whole; i < sweep_.pieces.size() && sweep_.pieces[i].begin < end; ++i) {
        const ByteRange& piece = sweep_.pieces[i];
        const std::uint64_t from = std::max(piece.begin, begin);
        const std::uint64_t to = std::min(piece.end, end);
        if (from < to)
            std::memcpy(sweep_.kept.get() + sweep_.piece_at[i] + (from - piece.begin),
                        sweep_.window.data() + (from - begin), static_cast<std::size_t>(to - from));
        if (piece.end > end) return;  // the next window holds the rest
        sweep_.kept_whole = i + 1;
    }
}

bool FileSource::read_kept(std::uint64_t offset, std::span<std::byte> buffer) const {
    if (buffer.empty()) return false;
    const auto held = std::span(sweep_.pieces).first(sweep_.kept_whole);
    const auto after = std::ranges::upper_bound(held, offset, {}, &ByteRange::begin);
    if (after == held.begin()) return false;
    const ByteRange& piece = *(after - 1);
    // The read lies inside the file, so its end does not overflow.
    if (offset + buffer.size() > piece.end) return false;
    const auto i = static_cast<std::size_t>(after - 1 - held.begin());
    std::memcpy(buffer.data(), sweep_.kept.get() + sweep_.piece_at[i] + (offset - piece.begin), buffer.size());
    return true;
}

void FileSource::expect_pieces(std::span<const ByteRange> pieces) {
    // Only before the sweep's first window, which then starts at the file's start: from there
    // it passes every piece. A file one window holds whole is served from it in any order.
    if (!sweep_.active || sweep_.window_bytes != 0 || !sweep_.pieces.empty() || size_ <= sweep_window_len) return;
    std::vector<ByteRange> merged;
    std::vector<std::size_t> at;
    try {
        std::vector<ByteRange> sorted;
        sorted.reserve(pieces.size());
        for (const ByteRange& p : pieces)
            if (p.begin < std::min(p.end, size_)) sorted.push_back({p.begin, std::min(p.end, size_)});
        std::ranges::sort(sorted, {}, &ByteRange::begin);
        for (const ByteRange& p : sorted) {
            if (!merged.empty() && p.begin <= merged.back().end) {
                merged.back().end = std::max(merged.back().end, p.end);
                continue;
            }
            merged.push_back(p);
        }
        // Past the cap the pieces are read as before.
        std::size_t total = 0;
        std::size_t fit = 0;
        at.reserve(merged.size());
        for (; fit < merged.size(); ++fit) {
            const std::uint64_t n = merged[fit].end - merged[fit].begin;
            if (n > sweep_limits_.kept - total) break;
            at.push_back(total);
            total += static_cast<std::size_t>(n);
        }
        merged.resize(fit);
        if (merged.empty()) return;
        sweep_.kept.reset(new (std::nothrow) std::byte[total]);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!sweep_.kept) return;
    sweep_.pieces = std::move(merged);
    sweep_.piece_at = std::move(at);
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
