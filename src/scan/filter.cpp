/*
 * Compiles the include and exclude lists of a request into globs and matches files against them.
 * One lower-cased key of the checked folder serves both lists, to make absolute patterns relative
 * to it. A pattern with a slash is then matched against the display, one without against the
 * file's name alone. The first bad pattern ends the compile with its error.
 */
#include "scan/filter.h"

#include "platform/os_path.h"
#include "scan/fold.h"
#include "scan/path_text.h"
#include "text/case.h"

#include <algorithm>
#include <ranges>

namespace kestrix::scan {

namespace {

constexpr std::string_view blanks = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::string slashes_forward(std::string_view s) {
    std::string out(s);
    std::ranges::replace(out, '\\', '/');
    return out;
}

std::string quoted(std::string_view part) {
    std::string out;
    out.reserve(part.size() + 2);
    out.push_back('"');
    out.append(part);
    out.push_back('"');
    return out;
}

bool is_absolute_pattern(std::string_view p) {
    // The second character catches drive paths such as "c:/data", on every platform.
    if (p.size() >= 2 && (p.starts_with("//") || p[1] == ':')) return true;
#ifndef _WIN32
    // Here a path from the root is absolute too.
    if (p.starts_with('/')) return true;
#endif
    return false;
}

// An absolute pattern as a pattern relative to the checked folder, or nothing when it lies outside.
std::optional<std::string> relative_to_folder(std::string_view pattern, std::string_view key) {
    const std::string lower = text::to_lower(pattern);
    if (!std::string_view(lower).starts_with(key) || lower.size() <= key.size() || lower[key.size()] != '/')
        return std::nullopt;
    const auto rest = lower.find_first_not_of('/', key.size());
    if (rest == std::string::npos) return std::nullopt;
    return lower.substr(rest);
}

std::expected<PatternSet, ScanError> compile_list(std::string_view list, std::string_view key) {
    PatternSet set;
    for (const auto piece : std::views::split(list, ';')) {
        const std::string_view part = trim(std::string_view(piece.begin(), piece.end()));
        if (part.empty()) continue;
        std::string pattern;
        // Read as a plain glob, this would miss names without a dot.
        if (part == "*.*") {
            pattern = "*";
        } else {
            pattern = slashes_forward(part);
            while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
            if (is_absolute_pattern(pattern)) {
                auto relative = relative_to_folder(pattern, key);
                // The message quotes the part as the user typed it, not the pattern with its
                // slashes changed.
                if (!relative) return std::unexpected(InvalidPattern{quoted(part) + ": not inside the checked folder"});
                pattern = std::move(*relative);
            }
        }
        auto glob = Glob::compile(pattern);
        if (!glob) return std::unexpected(InvalidPattern{quoted(part) + ": " + glob.error()});
        (pattern.find('/') == std::string::npos ? set.names : set.paths).push_back(std::move(*glob));
        // Set only once a pattern is stored, so a list of blanks and semicolons leaves the set
        // marked as it began.
        set.empty = false;
    }
    return set;
}

bool any_matches(const std::vector<Glob>& globs, std::string_view text) {
    if (globs.empty()) return false;
    if (std::ranges::any_of(globs, &Glob::matches_everything)) return true;
    // The text is folded once for all globs, and not at all when there are none or one of them
    // matches everything.
    const std::u32string folded = lower_scalars(text);
    return std::ranges::any_of(globs, [&](const Glob& g) { return g.matches_folded(folded); });
}

}  // namespace

std::string folder_key(std::string_view folder) {
    std::string key(folder);
    if (!folder.empty()) {
        // When no full path can be had, the key is made from the folder as given.
        if (const auto full = platform::full_path(os_path(folder))) key = path_text(*full);
    }
    std::ranges::replace(key, '\\', '/');
    while (!key.empty() && key.back() == '/') key.pop_back();
    // The root "/" ends as an empty key, and "/etc/x" then still becomes "etc/x", since its first
    // character is the slash looked for.
    return text::to_lower(key);
}

bool PatternSet::matches(std::string_view name, std::string_view display) const {
    if (any_matches(names, name)) return true;
    if (paths.empty()) return false;
    return any_matches(paths, slashes_forward(display));
}

std::expected<FileFilter, ScanError> compile_filter(std::string_view include, std::string_view exclude,
                                                    std::string_view folder) {
    const std::string key = folder_key(folder);
    auto inc = compile_list(include, key);
    if (!inc) return std::unexpected(inc.error());
    auto exc = compile_list(exclude, key);
    if (!exc) return std::unexpected(exc.error());
    return FileFilter{.include = std::move(*inc), .exclude = std::move(*exc), .report = std::nullopt};
}

}  // namespace kestrix::scan
