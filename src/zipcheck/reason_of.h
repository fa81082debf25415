#pragma once

#include "zipcheck/check.h"

#include <string>
#include <string_view>

namespace kestrix::zipcheck {

/// The inner steps pass a reason on as an error text: a code's own text names it; any other text
/// (most are empty) leaves the reason to the step that gives up, with the text kept as detail.
[[nodiscard]] Unreadable unreadable_from(std::string text, UnreadableCode fallback);

/// The code of what a data check or a layer removal names as its risk: too many layers, a foreign
/// format's name, or an encoded or raw compressed payload's name.
[[nodiscard]] FindingCode data_risk_code(std::string_view risk);

}  // namespace kestrix::zipcheck
