#pragma once

#include <string>
#include <string_view>

namespace kestrix::platform {

enum class CaseMapping { lower, upper };

/// Unicode case mapping of UTF-16 text with the root locale: the full mapping ("ß" upper-cases
/// to "SS") wherever the system offers it. Text that cannot be mapped comes back unchanged.
[[nodiscard]] std::u16string map_case(std::u16string_view text, CaseMapping mapping);

/// False where the system only offers its own simpler casing, which keeps "ß" upper-cased as
/// "ß", lower-cases "İ" to a plain "i" and knows no final sigma.
[[nodiscard]] bool case_mapping_is_full();

}  // namespace kestrix::platform
