#include "scan/row_details.h"

#include "text/terminal_text.h"
#include "text/utf8.h"
#include "zipcheck/archive/finding_list.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace kestrix::scan {

namespace {

using zipcheck::Finding;
using zipcheck::FindingKind;

// The order a reader needs them in: what makes the file dangerous comes first.
inline constexpr std::array severity_order = {FindingKind::risk, FindingKind::not_checked, FindingKind::info};

constexpr std::string_view separator = " > ";

// The entry names from the outside in, each made printable. A whole-file finding inside a
// nested archive leaves an empty name after the last joint; it concerns that archive.
std::vector<std::string> entries_of(const Finding& f) {
    std::vector<std::string> entries;
    const std::string_view location = f.location;
    std::size_t from = 0;
    for (const std::size_t joint : f.joints) {
        entries.push_back(printable_text(location.substr(from, joint - from)));
        from = joint + separator.size();
    }
    if (from < location.size()) entries.push_back(printable_text(location.substr(from)));
    return entries;
}

std::string joined(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) {
        if (!out.empty()) out += separator;
        out += e;
    }
    return out;
}

report::FindingDetail detail_of(const Finding& f) {
    const zipcheck::ReasonText text = describe(f.code);
    std::vector<std::string> entries = entries_of(f);
    std::string location = joined(entries);
    return report::FindingDetail{std::move(location), std::string(text.code), std::string(text.sentence),
                                 std::move(entries)};
}

void add_findings(report::ResultRow& row, const std::vector<Finding>& findings) {
    if (findings.empty()) return;
    // A list that reached the engine's bound may have been cut back.
    row.left_out_at_least = findings.size() >= zipcheck::findings_kept && findings.size() > report::details_kept;
    row.details.reserve(std::min(findings.size(), report::details_kept));
    for (const FindingKind kind : severity_order)
        for (const Finding& f : findings) {
            if (f.kind != kind) continue;
            if (row.details.size() < report::details_kept)
                row.details.push_back(detail_of(f));
            else
                ++row.details_left_out;
        }
}

// "The file could not be opened, so it was not checked (Permission denied)."
std::string sentence_with(std::string_view sentence, std::string_view detail) {
    if (detail.empty()) return std::string(sentence);
    if (sentence.ends_with('.')) sentence.remove_suffix(1);
    return std::string(sentence) + " (" + printable_text(detail) + ").";
}

}  // namespace

std::string printable_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const text::Decoded d = text::decode_one(bytes);
        bytes.remove_prefix(d.len);
        char32_t c = d.scalar;
        if (c < 0x20) c = 0x2400 + c;
        else if (c == 0x7F) c = 0x2421;
        else if ((c >= 0x80 && c <= 0x9F) || text::reorders_text(c)) c = text::replacement_char;
        text::append_utf8(out, c);
    }
    return out;
}

report::ResultRow with_details(report::ResultRow row, const zipcheck::CheckOutcome& outcome) {
    if (const auto* found = std::get_if<zipcheck::Findings>(&outcome)) {
        add_findings(row, found->list);
    } else if (const auto* unreadable = std::get_if<zipcheck::Unreadable>(&outcome)) {
        const zipcheck::ReasonText text = describe(unreadable->code);
        row.details.push_back(
            report::FindingDetail{{}, std::string(text.code), sentence_with(text.sentence, unreadable->detail)});
    }
    return row;
}

}  // namespace kestrix::scan
