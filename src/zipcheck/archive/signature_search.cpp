#include "zipcheck/archive/signature_search.h"

#include <string_view>

namespace kestrix::zipcheck {

std::expected<void, ReadError> for_each_signature(Source& src, const Signature& sig,
                                                  const std::function<SearchStep(std::uint64_t)>& on_match) {
    const std::string_view needle = as_chars(sig);
    for (std::uint64_t start = 0; start < src.len(); start += search_window_step) {
        const auto window = read_range_view(src, start, search_window_len);
        if (!window) return std::unexpected(window.error());
        const std::string_view hay = as_chars(window->bytes());
        for (auto at = hay.find(needle); at != std::string_view::npos && at < search_window_step;
             at = hay.find(needle, at + 1)) {
            if (on_match(start + at) == SearchStep::stop) return {};
        }
    }
    return {};
}

}  // namespace kestrix::zipcheck
