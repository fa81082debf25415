#include "zipcheck/data/data_check.h"

#include "zipcheck/data/byte_text.h"
#include "zipcheck/data/encoded.h"
#include "zipcheck/data/lzma_probe.h"

namespace kestrix::zipcheck {

std::expected<std::optional<DataRisk>, DataError> data_check(Source& source, std::span<const std::byte> head) {
    bool encoded = false;
    // Only text is worth a longer look; anything else is judged by its head.
    if (source.len() > head.size() && is_all_text(head)) {
        // Seen in place where the source holds it already (a file of one block, unpacked layers).
        const auto window = read_range_view(source, 0, text_window_len);
        if (!window) return std::unexpected(data_error(window.error()));
        encoded = find_encoded_payload(window->bytes()).has_value();
    } else {
        encoded = find_encoded_payload(head).has_value();
    }
    if (encoded) return DataRisk::encoded_payload;
    const auto lzma = probe_raw_lzma(source, head);
    if (!lzma) return std::unexpected(lzma.error());
    if (*lzma) return DataRisk::raw_lzma_payload;
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
