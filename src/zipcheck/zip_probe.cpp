/*
 * Answers two quick questions about a source without parsing its entries: whether its last bytes
 * form a ZIP end record that leads to a central directory header, and whether a given signature
 * occurs anywhere in it.
 */
#include "zipcheck/zip_probe.h"

#include "zipcheck/archive/signature_search.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/end_record.h"

#include <array>

namespace kestrix::zipcheck {

bool looks_like_zip(Source& src) {
    auto end = locate_end_record(src);
    if (!end || !*end || !(*end)->comment_ends_source) return false;
    const ZipEnd& e = **end;
    // An empty archive has no central header, so the signature test below would turn it away.
    if (e.entry_count == 0 && e.directory_size == 0) return true;
    const auto directory = checked_add(e.archive_start, e.directory_offset);
    if (!directory) return false;
    std::array<std::byte, 4> sig{};
    return src.read_exact_at(*directory, sig) && sig == central_header_sig;
}

std::expected<bool, ReadError> find_zip_signature(Source& src, const Signature& sig) {
    bool found = false;
    auto searched = for_each_signature(src, sig, [&](std::uint64_t) {
        found = true;
        return SearchStep::stop;
    });
    if (!searched) return std::unexpected(searched.error());
    return found;
}

}  // namespace kestrix::zipcheck
