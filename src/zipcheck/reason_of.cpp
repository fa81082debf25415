#include "zipcheck/reason_of.h"

#include "zipcheck/data/layers.h"
#include "zipcheck/data/lzma_probe.h"
#include "zipcheck/data/signatures.h"

#include <algorithm>
#include <utility>

namespace kestrix::zipcheck {

Unreadable unreadable_from(std::string text, UnreadableCode fallback) {
    if (const auto code = unreadable_code_of(text)) return Unreadable{*code, {}};
    return Unreadable{fallback, std::move(text)};
}

FindingCode data_risk_code(std::string_view risk) {
    if (risk == too_many_layers_risk) return FindingCode::layers_too_deep;
    if (risk == raw_lzma_name) return FindingCode::raw_lzma_payload;
    const bool foreign =
        std::ranges::any_of(other_formats, [&](const OtherFormatSignature& s) { return s.name == risk; });
    return foreign ? FindingCode::foreign_format : FindingCode::encoded_payload;
}

}  // namespace kestrix::zipcheck
