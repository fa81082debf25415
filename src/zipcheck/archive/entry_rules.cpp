#include "zipcheck/archive/entry_rules.h"

#include "text/case.h"
#include "text/utf8.h"
#include "zipcheck/archive/finding_list.h"
#include "zipcheck/structure/names.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
static_assert(project_extension.front() == '.');

constexpr bool is_separator(char c) { return c == '/' || c == '\\'; }


// `text` ASCII-lower-cased equals `lower`, which holds no upper-case letters.
bool equals_lowered(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::ranges::equal(text, lower, [](char a, char b) { return text::ascii_lower(a) == b; });
}

// `lower` starts with a character that has no case, so only where that character stands can
// it match.
bool contains_lowered(std::string_view text, std::string_view lower) {
    for (auto at = text.find(lower.front()); at != std::string_view::npos; at = text.find(lower.front(), at + 1))
        if (equals_lowered(text.substr(at, lower.size()), lower)) return true;
    return false;
}

// The characters some rule looks for anywhere in a name, as bits: one table look-up per
// character gathers them all.
enum CharMark : std::uint8_t { mark_control = 1, mark_colon = 2, mark_backslash = 4 };

inline constexpr auto char_marks = [] {
    std::array<std::uint8_t, 256> marks{};
    for (std::size_t b = 0; b < 0x20; ++b) marks[b] = mark_control;
    marks[0x7F] = mark_control;
    marks[':'] = mark_colon;
    marks['\\'] = mark_backslash;
    return marks;
}();

std::uint8_t marks_of(std::string_view name) {
    std::uint8_t seen = 0;
    for (const char c : name) seen |= char_marks[static_cast<unsigned char>(c)];
    return seen;
}

std::size_t next_separator(std::string_view name, std::size_t from) {
    for (std::size_t i = from; i < name.size(); ++i)
        if (is_separator(name[i])) return i;
    return std::string_view::npos;
}

// "..", "...", ". ." and the like all resolve upwards on some system.
bool is_dot_run(std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return c == '.' || c == ' '; }) && std::ranges::count(part, '.') >= 2;
}

// Device names have three or four characters, compared without regard to ASCII case.
bool is_reserved_device(std::string_view stem) {
    static constexpr std::array plain = {"con"sv, "prn"sv, "aux"sv, "nul"sv};
    if (stem.size() == 3) return std::ranges::any_of(plain, [&](std::string_view d) { return equals_lowered(stem, d); });
    return stem.size() == 4 && (equals_lowered(stem.substr(0, 3), "com") || equals_lowered(stem.substr(0, 3), "lpt")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

// On the lower-cased last component (an ASCII one is compared as if lower-cased).
bool disguises_project(std::string_view last) {
    return last.size() >= 5 && contains_lowered(last, project_extension) &&
           !equals_lowered(last.substr(last.size() - project_extension.size()), project_extension);
}

// Up to four bytes and their count in one number, lower-cased: each table entry compares as one integer.
constexpr std::uint64_t packed_lowered(std::string_view s) {
    std::uint64_t packed = std::uint64_t{s.size()} << 32;
    for (std::size_t i = 0; i < s.size(); ++i)
        packed |= std::uint64_t{static_cast<unsigned char>(text::ascii_lower(s[i]))} << (8 * i);
    return packed;
}

inline constexpr auto packed_dangerous_extensions = [] {
    std::array<std::uint64_t, dangerous_extensions.size()> packed{};
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = packed_lowered(dangerous_extensions[i]);
    return packed;
}();

bool has_dangerous_extension(std::string_view last) {
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return false;
    const std::string_view extension = last.substr(dot);
    static_assert(std::ranges::all_of(dangerous_extensions, [](std::string_view d) { return d.size() <= 4; }));
    if (extension.size() > 4) return false;
    return std::ranges::find(packed_dangerous_extensions, packed_lowered(extension)) != packed_dangerous_extensions.end();
}

// What the rules look at, gathered before any rule runs: most names are judged without any
// finding, and every entry of every archive is judged.
class NameFacts {
public:
    explicit NameFacts(std::string_view name) : name_(name) {
        const std::uint8_t marks = marks_of(name);
        control_ = (marks & mark_control) != 0;
        colon_ = (marks & mark_colon) != 0;
        backslash_ = (marks & mark_backslash) != 0;
        for (std::size_t begin = 0;;) {
            const std::size_t end = next_separator(name, begin);
            const std::string_view part = name.substr(begin, end == std::string_view::npos ? end : end - begin);
            dot_run_ = dot_run_ || is_dot_run(part);
            device_ = device_ || is_reserved_device(part.substr(0, part.find('.')));
            if (end == std::string_view::npos) {
                last_ = part;
                break;
            }
            begin = end + 1;
        }
        // Full Unicode lower-casing only where ASCII case rules do not already say it all.
        if (!text::is_ascii(last_)) {
            lowered_last_ = lower_name(last_);
            lowered_ = true;
        }
    }
    NameFacts(const NameFacts&) = delete;
    NameFacts& operator=(const NameFacts&) = delete;

    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] std::string_view last() const { return lowered_ ? std::string_view(lowered_last_) : last_; }
    [[nodiscard]] bool control() const { return control_; }
    [[nodiscard]] bool backslash() const { return backslash_; }
    [[nodiscard]] bool colon() const { return colon_; }
    [[nodiscard]] bool dot_run() const { return dot_run_; }
    [[nodiscard]] bool device() const { return device_; }

private:
    std::string_view name_;
    std::string_view last_;
    std::string lowered_last_;
    bool lowered_ = false;
    bool control_ = false, backslash_ = false, colon_ = false, dot_run_ = false, device_ = false;
};

// "C:evil.dll" names another drive's current folder; any other colon names a file's stream.
bool starts_with_drive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && text::ascii_lower(name[0]) >= 'a' && text::ascii_lower(name[0]) <= 'z';
}

struct Rule {
    FindingCode code;  // the code decides the finding's kind
    bool (*fires)(const NameFacts&);
};

// In the order the findings are reported. A colon is one finding, a drive or a stream.
inline constexpr std::array<Rule, 10> rules = {
    Rule{FindingCode::name_empty, [](const NameFacts& v) { return v.name().empty(); }},
    Rule{FindingCode::name_control_char, [](const NameFacts& v) { return v.control(); }},
    Rule{FindingCode::name_backslash, [](const NameFacts& v) { return v.backslash(); }},
    Rule{FindingCode::name_absolute, [](const NameFacts& v) { return v.name().starts_with('/') && v.name() != "/"; }},
    Rule{FindingCode::name_drive_letter, [](const NameFacts& v) { return v.colon() && starts_with_drive(v.name()); }},
    Rule{FindingCode::name_stream, [](const NameFacts& v) { return v.colon() && !starts_with_drive(v.name()); }},
    Rule{FindingCode::name_traversal, [](const NameFacts& v) { return v.dot_run(); }},
    Rule{FindingCode::disguised_project_name, [](const NameFacts& v) { return disguises_project(v.last()); }},
    Rule{FindingCode::dangerous_extension, [](const NameFacts& v) { return has_dangerous_extension(v.last()); }},
    Rule{FindingCode::device_name, [](const NameFacts& v) { return v.device(); }},
};

}  // namespace

void check_entry_name(std::vector<Finding>& findings, std::string_view name) {
    const NameFacts facts(name);
    for (const Rule& rule : rules)
        if (rule.fires(facts)) add_finding(findings, make_finding(std::string(name), rule.code));
}

}  // namespace kestrix::zipcheck
