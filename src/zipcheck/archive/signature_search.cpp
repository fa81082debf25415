#include "zipcheck/archive/signature_search.h"

#include <string_view>

namespace kestrix::zipcheck {

namespace {

/// The offsets a sweep of the source already found below `searched_to`, window by window. Each
/// window still passes through a read of no bytes, so a cancel stops the search where a read of
/// that window would have stopped it.
std::expected<SearchStep, ReadError> replay_swept(Source& src, const SweptSignatures& swept,
                                                  const std::function<SearchStep(std::uint64_t)>& on_match) {
    std::size_t next = 0;
    for (std::uint64_t start = 0; start < swept.searched_to; start += search_window_step) {
        if (auto r = src.read_exact_at(start, {}); !r) return std::unexpected(r.error());
        for (; next < swept.offsets.size() && swept.offsets[next] < start + search_window_step; ++next)
            if (on_match(swept.offsets[next]) == SearchStep::stop) return SearchStep::stop;
    }
    return SearchStep::next;
}

}  // namespace

std::expected<void, ReadError> for_each_signature(Source& src, const Signature& sig,
                                                  const std::function<SearchStep(std::uint64_t)>& on_match) {
    const SweptSignatures swept = src.swept(sig);
    const auto replayed = replay_swept(src, swept, on_match);
    if (!replayed) return std::unexpected(replayed.error());
    if (*replayed == SearchStep::stop) return {};
    const std::string_view needle = as_chars(sig);
    Bytes copy;
    for (std::uint64_t start = swept.searched_to; start < src.len(); start += search_window_step) {
        const auto window = read_range_into(src, start, search_window_len, copy);
        if (!window) return std::unexpected(window.error());
        const std::string_view hay = as_chars(*window);
        for (auto at = hay.find(needle); at != std::string_view::npos && at < search_window_step;
             at = hay.find(needle, at + 1)) {
            if (on_match(start + at) == SearchStep::stop) return {};
        }
    }
    return {};
}

}  // namespace kestrix::zipcheck
