/*
 * Sorts the opening bytes of a file into a kind by trying signatures in a fixed order: ZIP
 * records, compressed streams, foreign formats, then XML text. The first match wins, and a head
 * that matches nothing is `other`.
 */
#include "zipcheck/head.h"

#include "zipcheck/data/compression.h"
#include "zipcheck/data/signatures.h"
#include "zipcheck/structure/records.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrix::zipcheck {

namespace {

inline constexpr std::array zip_head_signatures = {local_header_sig, end_record_sig, data_descriptor_sig};
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
inline constexpr std::string_view xml_declaration = "<?xml";

bool starts_with_xml(std::string_view head) {
    // The mark goes first: a file opening with EF BB BF would otherwise not match at `<?xml`.
    if (head.starts_with(utf8_bom)) head.remove_prefix(utf8_bom.size());
    return head.starts_with(xml_declaration);
}

}  // namespace

HeadKind classify_head(std::span<const std::byte> head) {
    if (std::ranges::any_of(zip_head_signatures, [&](const Signature& sig) { return starts_with(head, sig); }))
        return HeadKind::zip;
    if (detect_compression(head)) return HeadKind::compressed;
    if (match_other_format(head)) return HeadKind::other_format;
    if (starts_with_xml(as_chars(head))) return HeadKind::xml;
    return HeadKind::other;
}

}  // namespace kestrix::zipcheck
