#include "zipcheck/data/data_check.h"

#include "zipcheck/data/byte_text.h"
#include "zipcheck/data/encoded.h"
#include "zipcheck/data/lzma_probe.h"

namespace kestrix::zipcheck {

std::expected<std::optional<std::string_view>, std::string> data_check(Source& source,
                                                                         std::span<const std::byte> head) {
    std::optional<std::string_view> found;
    // Only text is worth a longer look; anything else is judged by its head.
    if (source.len() > head.size() && is_all_text(head)) {
        // Seen in place where the source holds it already (a file of one block, unpacked layers).
        const auto window = read_range_view(source, 0, text_window_len);
        if (!window) return std::unexpected(std::string());
        found = find_encoded_payload(window->bytes());
    } else {
        found = find_encoded_payload(head);
    }
    if (found) return found;
    return probe_raw_lzma(source, head);
}

}  // namespace kestrix::zipcheck
