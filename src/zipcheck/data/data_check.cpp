#include "zipcheck/data/data_check.h"

#include "zipcheck/data/encoded.h"
#include "zipcheck/data/lzma_probe.h"

namespace kestrix::zipcheck {

std::expected<std::optional<std::string_view>, std::string> data_check(Source& source,
                                                                         std::span<const std::byte> head) {
    if (auto found = find_encoded_payload(head)) return found;
    return probe_raw_lzma(source, head);
}

}  // namespace kestrix::zipcheck
