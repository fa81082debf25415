#pragma once

#include "zipcheck/check.h"

#include <string>
#include <vector>

namespace kestrix::zipcheck::test {

/// An outcome as one line, so tables can say what they want: each finding as kind, code and
/// location ("risk:name-traversal@../x | info:sfx-stub@"), "findings:" for none,
/// "unreadable:" with its code, or "not_supported", "cancelled".
[[nodiscard]] inline std::string outcome_text(const CheckOutcome& outcome) {
    if (const auto* found = std::get_if<Findings>(&outcome)) {
        if (found->list.empty()) return "findings:";
        std::string out;
        for (const Finding& f : found->list) {
            if (!out.empty()) out += " | ";
            out += f.kind == FindingKind::risk ? "risk:" : f.kind == FindingKind::info ? "info:" : "not_checked:";
            out.append(describe(f.code).code).append("@").append(f.location);
        }
        return out;
    }
    if (const auto* unreadable = std::get_if<Unreadable>(&outcome))
        return "unreadable:" + std::string(describe(unreadable->code).code);
    if (std::holds_alternative<NotSupported>(outcome)) return "not_supported";
    return "cancelled";
}

[[nodiscard]] inline std::string findings_text(const std::vector<Finding>& findings) {
    return outcome_text(Findings{findings});
}

}  // namespace kestrix::zipcheck::test
