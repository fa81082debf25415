#pragma once

#include "zipcheck/check.h"

#include <string>
#include <vector>

namespace kestrix::zipcheck::test {

/// An outcome as one line, so tables can say what they want: "risk:../x | info:" for findings,
/// "findings:" for none, or "unreadable", "not_supported", "cancelled".
[[nodiscard]] inline std::string outcome_text(const CheckOutcome& outcome) {
    if (const auto* found = std::get_if<Findings>(&outcome)) {
        if (found->list.empty()) return "findings:";
        std::string out;
        for (const Finding& f : found->list) {
            if (!out.empty()) out += " | ";
            out += f.kind == FindingKind::risk ? "risk:" : f.kind == FindingKind::info ? "info:" : "not_checked:";
            out += f.location;
        }
        return out;
    }
    if (std::holds_alternative<Unreadable>(outcome)) return "unreadable";
    if (std::holds_alternative<NotSupported>(outcome)) return "not_supported";
    return "cancelled";
}

[[nodiscard]] inline std::string findings_text(const std::vector<Finding>& findings) {
    return outcome_text(Findings{findings});
}

}  // namespace kestrix::zipcheck::test
