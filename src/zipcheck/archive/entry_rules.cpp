#include "zipcheck/archive/entry_rules.h"

#include "text/case.h"
#include "zipcheck/structure/names.h"

#include <algorithm>
#include <array>
#include <string>

namespace kestrix::zipcheck {

namespace {

using namespace std::string_view_literals;

inline constexpr std::array dangerous_extensions = {
    ".exe"sv, ".com"sv, ".bat"sv, ".cmd"sv, ".lnk"sv, ".url"sv, ".js"sv,  ".jse"sv, ".vbs"sv, ".vbe"sv,
    ".wsf"sv, ".ps1"sv, ".scr"sv, ".pif"sv, ".hta"sv, ".dll"sv, ".cpl"sv, ".msi"sv, ".reg"sv, ".jar"sv,
};
static_assert(dangerous_extensions.size() == 20);

inline constexpr std::string_view project_extension = ".ktp";

constexpr bool is_separator(char c) { return c == '/' || c == '\\'; }

// Both separators split: an archive made on one system is unpacked on another. The parts are
// visited in place, as most names are judged without any finding.
template <typename Test>
bool any_component(std::string_view name, Test test) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            if (test(name.substr(begin, i - begin))) return true;
            begin = i + 1;
        }
    }
    return false;
}

std::string_view last_component(std::string_view name) {
    const auto separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

bool has_control_char(std::string_view name) {
    return std::ranges::any_of(name, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// "..", "...", ". ." and the like all resolve upwards on some system.
bool is_dot_run(std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return c == '.' || c == ' '; }) && std::ranges::count(part, '.') >= 2;
}

bool is_reserved_device(std::string_view stem) {
    static constexpr std::array plain = {"con"sv, "prn"sv, "aux"sv, "nul"sv};
    if (std::ranges::find(plain, stem) != plain.end()) return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

bool disguises_project(std::string_view last) {
    return last.size() >= 5 && last.find(project_extension) != std::string_view::npos &&
           !last.ends_with(project_extension);
}

bool has_dangerous_extension(std::string_view last) {
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return false;
    return std::ranges::find(dangerous_extensions, last.substr(dot)) != dangerous_extensions.end();
}

bool names_device(std::string_view name) {
    return any_component(name, [](std::string_view part) {
        const std::string_view stem = part.substr(0, part.find('.'));
        // Device names have three or four characters; most stems need no lower-casing at all.
        return (stem.size() == 3 || stem.size() == 4) && is_reserved_device(text::ascii_lower(stem));
    });
}

// The name in the three views the rules look at.
struct NameView {
    std::string_view name;
    std::string last;  // the last component, lower-cased
};

struct Rule {
    FindingKind kind;
    bool (*fires)(const NameView&);
};

// In the order the findings are reported.
inline constexpr std::array<Rule, 9> rules = {
    Rule{FindingKind::risk, [](const NameView& v) { return v.name.empty(); }},
    Rule{FindingKind::risk, [](const NameView& v) { return has_control_char(v.name); }},
    Rule{FindingKind::risk, [](const NameView& v) { return v.name.contains('\\'); }},
    Rule{FindingKind::risk, [](const NameView& v) { return v.name.starts_with('/') && v.name != "/"; }},
    Rule{FindingKind::risk, [](const NameView& v) { return v.name.contains(':'); }},
    Rule{FindingKind::risk, [](const NameView& v) { return any_component(v.name, is_dot_run); }},
    Rule{FindingKind::info, [](const NameView& v) { return disguises_project(v.last); }},
    Rule{FindingKind::info, [](const NameView& v) { return has_dangerous_extension(v.last); }},
    Rule{FindingKind::info, [](const NameView& v) { return names_device(v.name); }},
};

}  // namespace

void check_entry_name(std::vector<Finding>& findings, std::string_view name) {
    const NameView view{.name = name, .last = lower_name(last_component(name))};
    for (const Rule& rule : rules)
        if (rule.fires(view)) findings.push_back(Finding{std::string(name), {}, rule.kind});
}

}  // namespace kestrix::zipcheck
