/*
 * Streams a SARIF log to a C stream in pieces, so that results appear while later files are still
 * being checked. `start` writes the head and leaves the results array open, `write_row` or
 * `row_text` adds to it, and `finish` closes it, so the calls must come in that order. Only the
 * inner objects are built as JSON values; the outer brackets are plain text split between `start`
 * and `finish`, and the two must match. The rule table is fixed in the constructor, because each
 * result refers to its rule by position in it.
 */
#include "report/sarif.h"

#include "report/json.h"

#include <cctype>

namespace kestrix::report {

namespace {

constexpr std::string_view schema_uri = "https://json.schemastore.org/sarif-2.1.0.json";

// Compact output without line breaks, UTF-8 left as it is. The `replace` handler matters for file
// names: a byte sequence that is not valid UTF-8 becomes U+FFFD, where the default handler would
// throw.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Everything but the unreserved characters is percent-encoded, byte by byte, so that any name
// stays one valid URI; `keep` adds characters that may stand as they are.
std::string percent_encoded(std::string_view text, std::string_view keep) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // `char` may be signed; a negative value would be undefined for `isalnum` and a wrong
        // index into `hex`.
        const auto b = static_cast<unsigned char>(c);
        // `isalnum` follows the locale and may accept bytes from 0x80 up; the second test keeps
        // those encoded, so "é" (C3 A9) becomes "%C3%A9".
        if (std::isalnum(b) != 0 && b < 0x80) {
            out += c;
        } else if (std::string_view("-._~").find(c) != std::string_view::npos ||
                   keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

// Only Windows treats the backslash as a separator. Elsewhere it is an ordinary character of a
// name and stays, to be encoded later as "%5C".
std::string forward_slashes(std::string_view path) {
    std::string out(path);
#ifdef _WIN32
    for (char& c : out)
        if (c == '\\') c = '/';
#endif
    return out;
}

// Expects forward slashes. "C:/x" is absolute, while "C:x" is not, as it depends on the drive's
// current folder.
bool is_absolute(std::string_view path) {
    if (path.starts_with('/')) return true;
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':' &&
           path[2] == '/';
}

// "NameTraversal" for "name-traversal": the readable name SARIF viewers show beside the id.
std::string rule_name(std::string_view id) {
    std::string name;
    bool upper = true;
    for (const char c : id) {
        if (c == '-') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

Json rule_json(const SarifRule& rule) {
    return Json{{"id", rule.id},
                {"name", rule_name(rule.id)},
                {"shortDescription", {{"text", rule.description}}},
                {"fullDescription", {{"text", rule.description}}},
                // Code scanning services show it beside each alert and refuse a rule without it.
                {"help", {{"text", rule.description}}},
                {"defaultConfiguration", {{"level", describe(rule.level)}}}};
}

// A relative path is written against the base that `start` declares: "a b/c.zip" gives
// "a%20b/c.zip" with the base id. An absolute path gets a full file URI and no base id, since it
// may lie outside that folder.
Json artifact_location(std::string_view file) {
    const std::string path = forward_slashes(file);
    if (is_absolute(path)) return Json{{"uri", file_uri(path)}};
    return Json{{"uri", path_uri(file)}, {"uriBaseId", sarif_base_id}};
}

// `detail` is none for a file that never reached the check.
Json location_json(const ResultRow& row, const FindingDetail* detail) {
    Json location{{"physicalLocation", {{"artifactLocation", artifact_location(row.file)}}}};
    if (detail != nullptr && !detail->location.empty()) {
        const std::vector<std::string> entries = location_entries(*detail);
        // The short name is the last entry of the location; the whole location stands in when it
        // splits into none.
        const std::string name = entries.empty() ? detail->location : entries.back();
        location["logicalLocations"] = Json::array({Json{{"name", name}, {"fullyQualifiedName", detail->location}}});
    }
    return location;
}

Json result_json(const ResultRow& row, const SarifRule& rule, std::optional<std::size_t> index,
                 const FindingDetail* detail) {
    Json result = Json::object();
    result["ruleId"] = rule.id;
    // Left out for a rule missing from the table, because any number here would point at another
    // rule.
    if (index) result["ruleIndex"] = *index;
    result["level"] = describe(rule.level);
    const bool has_entry = detail != nullptr && !detail->location.empty();
    // The message names the place of the finding if there is one, else the file, as in "a.zip: "
    // and the sentence.
    const std::string& named = has_entry ? detail->location : row.file;
    const std::string& sentence = detail != nullptr ? detail->sentence : rule.description;
    result["message"] = {{"text", named + ": " + sentence}};
    result["locations"] = Json::array({location_json(row, detail)});
    return result;
}

}  // namespace

std::string_view describe(SarifLevel level) {
    switch (level) {
        case SarifLevel::error: return "error";
        case SarifLevel::warning: return "warning";
        case SarifLevel::note: return "note";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "warning";
}

SarifRule file_unavailable_rule() {
    return SarifRule{"file-unavailable",
                     "The file could not be listed, or its details could not be read, so it was not checked.",
                     SarifLevel::warning};
}

std::string file_uri(std::string_view absolute_path) {
    const std::string path = forward_slashes(absolute_path);
    // A drive letter keeps its colon; a share (//server/share) names the URI's host.
    if (path.starts_with("//")) return "file:" + percent_encoded(path, "/");
    if (!path.starts_with('/')) return "file:///" + path.substr(0, 2) + percent_encoded(path.substr(2), "/");
    return "file://" + percent_encoded(path, "/");
}

std::string folder_uri(std::string_view absolute_path) {
    std::string uri = file_uri(absolute_path);
    if (!uri.ends_with('/')) uri += '/';
    return uri;
}

std::string path_uri(std::string_view display) { return percent_encoded(forward_slashes(display), "/"); }

SarifWriter::SarifWriter(std::FILE* out, SarifRun run) : out_(out), run_(std::move(run)) {
    // Added last, so the caller's rules keep their positions, and before `start`, so the head
    // lists it too.
    run_.rules.push_back(file_unavailable_rule());
}

// The position found is also the one in the written log, as `start` writes the rules in this same
// order. With a repeated id the first wins.
std::optional<std::size_t> SarifWriter::rule_index(std::string_view code) const {
    for (std::size_t i = 0; i < run_.rules.size(); ++i)
        if (run_.rules[i].id == code) return i;
    return std::nullopt;
}

WriteResult SarifWriter::start() {
    Json rules = Json::array();
    for (const SarifRule& r : run_.rules) rules.push_back(rule_json(r));
    const Json driver{{"name", run_.tool_name},
                      {"fullName", run_.tool_full_name},
                      {"version", run_.version},
                      {"semanticVersion", run_.semantic_version},
                      {"rules", std::move(rules)}};
    const Json bases{{std::string(sarif_base_id), {{"uri", run_.base_uri}}}};
    std::string head = "{\"$schema\":" + dumped(schema_uri) + ",\"version\":\"2.1.0\",\"runs\":[{\"tool\":" +
                       dumped(Json{{"driver", driver}}) + ",\"originalUriBaseIds\":" + dumped(bases) +
                       ",\"results\":[";
    if (auto written = write_all(out_, head); !written) return written;
    return flush(out_);
}

std::vector<Json> SarifWriter::results_of(const ResultRow& row) const {
    std::vector<Json> results;
    for (const FindingDetail& d : row.details) {
        const auto index = rule_index(d.code);
        // A code the table does not know still makes a result, weighed as a part not checked.
        const SarifRule rule = index ? run_.rules[*index] : SarifRule{d.code, d.sentence, SarifLevel::warning};
        results.push_back(result_json(row, rule, index, &d));
    }
    // The row keeps the first findings only; its last result says how many more there were.
    if (!results.empty() && row.details_left_out > 0)
        results.back()["properties"] = {{"findingsLeftOut", row.details_left_out}, {"atLeast", row.left_out_at_least}};
    // An unreadable row with findings has its results already; this one stands for a row that has
    // none. Rows of other statuses without findings give no result at all.
    if (results.empty() && row.status == Status::unreadable) {
        const SarifRule rule = file_unavailable_rule();
        results.push_back(result_json(row, rule, rule_index(rule.id), nullptr));
    }
    return results;
}

// The separator goes before each result, as nobody knows yet whether another will follow. Each
// call moves `first_result_` on, so a caller must write every text exactly once and in the order
// of the calls; losing the first would leave the array starting with a comma.
std::string SarifWriter::row_text(const ResultRow& row) {
    std::string text;
    for (const Json& result : results_of(row)) {
        text += first_result_ ? "\n" : ",\n";
        text += dumped(result);
        first_result_ = false;
    }
    return text;
}

WriteResult SarifWriter::write_row(const ResultRow& row) {
    const std::string text = row_text(row);
    if (text.empty()) return {};
    if (auto written = write_all(out_, text); !written) return written;
    return flush(out_);
}

WriteResult SarifWriter::finish(int exit_code, std::string_view exit_meaning) {
    // Exit code 1 still counts as success: the run did its work and found something suspicious.
    // Codes 3 (unreadable files) and 4 (no rows) do not.
    const Json invocation{{"executionSuccessful", exit_code == 0 || exit_code == 1},
                          {"exitCode", exit_code},
                          {"exitCodeDescription", exit_meaning}};
    // Closes, in order, the results, the invocations, the run, the list of runs and the log.
    // Without any result the array is simply empty.
    const std::string tail = "\n],\"invocations\":[" + dumped(invocation) + "]}]}\n";
    if (auto written = write_all(out_, tail); !written) return written;
    return flush(out_);
}

}  // namespace kestrix::report
