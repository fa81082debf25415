#include "zipcheck/archive/signature_search.h"

#include <algorithm>
#include <string_view>

namespace kestrix::zipcheck {

namespace {

using OnMatch = std::function<SearchStep(std::uint64_t)>;

/// Reads [from, to) in windows and calls `on_match` for each signature that starts there.
std::expected<SearchStep, ReadError> search_reading(Source& src, const Signature& sig, std::uint64_t from,
                                                    std::uint64_t to, const OnMatch& on_match, Bytes& copy) {
    const std::string_view needle = as_chars(sig);
    for (std::uint64_t start = from; start < to; start += search_window_step) {
        const std::uint64_t counted = std::min(search_window_step, to - start);
        const auto window = read_range_into(src, start, counted + (search_window_len - search_window_step), copy);
        if (!window) return std::unexpected(window.error());
        const std::string_view hay = as_chars(*window);
        for (auto at = hay.find(needle); at != std::string_view::npos && at < counted; at = hay.find(needle, at + 1)) {
            if (on_match(start + at) == SearchStep::stop) return SearchStep::stop;
        }
    }
    return SearchStep::next;
}

/// The offsets a sweep of the source already found in [from, to), window by window. Each
/// window still passes through a read of no bytes, so a cancel stops the search where a read of
/// that window would have stopped it.
std::expected<SearchStep, ReadError> replay_noted(Source& src, std::span<const std::uint64_t> offsets, std::size_t& next,
                                                  std::uint64_t from, std::uint64_t to, const OnMatch& on_match) {
    for (std::uint64_t start = from; start < to; start += search_window_step) {
        if (auto r = src.read_exact_at(start, {}); !r) return std::unexpected(r.error());
        const std::uint64_t window_end = start + std::min(search_window_step, to - start);
        for (; next < offsets.size() && offsets[next] < window_end; ++next)
            if (on_match(offsets[next]) == SearchStep::stop) return SearchStep::stop;
    }
    return SearchStep::next;
}

/// What the sweep noted, in order with the gaps it jumped, which are read here.
std::expected<SearchStep, ReadError> replay_swept(Source& src, const Signature& sig, const SweptSignatures& swept,
                                                  const OnMatch& on_match, Bytes& copy) {
    std::size_t next = 0;
    std::uint64_t from = 0;
    for (const ByteRange& gap : swept.skipped) {
        auto noted = replay_noted(src, swept.offsets, next, from, gap.begin, on_match);
        if (!noted || *noted == SearchStep::stop) return noted;
        auto read = search_reading(src, sig, gap.begin, gap.end, on_match, copy);
        if (!read || *read == SearchStep::stop) return read;
        from = gap.end;
    }
    return replay_noted(src, swept.offsets, next, from, swept.searched_to, on_match);
}

}  // namespace

std::expected<void, ReadError> for_each_signature(Source& src, const Signature& sig, const OnMatch& on_match) {
    const SweptSignatures swept = src.swept(sig);
    Bytes copy;
    const auto replayed = replay_swept(src, sig, swept, on_match, copy);
    if (!replayed) return std::unexpected(replayed.error());
    if (*replayed == SearchStep::stop) return {};
    const auto rest = search_reading(src, sig, swept.searched_to, src.len(), on_match, copy);
    if (!rest) return std::unexpected(rest.error());
    return {};
}

}  // namespace kestrix::zipcheck
