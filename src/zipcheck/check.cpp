/*
 * Answers two separate questions: whether a name has a container's extension, and which report
 * status an outcome stands for. The name test cuts the last real part out of a path and compares
 * its extension without regard to case. The status depends only on which alternative the outcome
 * holds and, for findings, on their kinds.
 */
#include "zipcheck/check.h"

#include "text/case.h"
#include "text/utf8.h"
#include "zipcheck/structure/names.h"

#include <algorithm>
#include <array>

namespace kestrix::zipcheck {

namespace {

inline constexpr std::array<std::string_view, 12> container_extensions = {
    "xktc", "xktb", "xkte", "xktj", "xktr", "xktt", "mktl", "ktarchive", "ktsettings", "gsd", "rer", "zip",
};

// Drops empty and "." parts from the end: "a/b.zip/./" shrinks to "a/b.zip/." and then "a/b.zip",
// which yields "b.zip". The result views into `name`, so it must not outlive it.
std::string_view last_part(std::string_view name) {
    while (!name.empty()) {
        const auto slash = name.rfind('/');
        const std::string_view part = slash == std::string_view::npos ? name : name.substr(slash + 1);
        if (!part.empty() && part != ".") return part;
        if (slash == std::string_view::npos) break;
        name = name.substr(0, slash);
    }
    return {};
}

bool has_container_extension(std::string_view lower_or_ascii) {
    const std::string_view part = last_part(lower_or_ascii);
    const auto dot = part.rfind('.');
    // A leading dot alone makes no extension, so ".zip" does not match, nor does "a." with nothing
    // after its dot.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == part.size()) return false;
    const std::string_view extension = part.substr(dot + 1);
    return std::ranges::any_of(container_extensions, [&](std::string_view known) {
        return extension.size() == known.size() && text::ascii_iequals(extension, known);
    });
}

}  // namespace

// Every entry of every archive asks this; ASCII names, nearly all of them, need no lower-cased copy.
bool is_container_name(std::string_view name) {
    return text::is_ascii(name) ? has_container_extension(name) : has_container_extension(lower_name(name));
}

std::optional<report::Status> verdict(const CheckOutcome& outcome) {
    using report::Status;
    if (const auto* found = std::get_if<Findings>(&outcome)) {
        const auto has = [&](FindingKind k) {
            return std::ranges::any_of(found->list, [k](const Finding& f) { return f.kind == k; });
        };
        // Risk is tested first, so a file with both a risk and unchecked work is suspicious rather
        // than unreadable.
        if (has(FindingKind::risk)) return Status::suspicious;
        if (has(FindingKind::not_checked)) return Status::unreadable;
        return Status::ok;
    }
    if (std::holds_alternative<Unreadable>(outcome)) return Status::unreadable;
    if (std::holds_alternative<NotSupported>(outcome)) return Status::not_supported;
    return std::nullopt;
}

}  // namespace kestrix::zipcheck
