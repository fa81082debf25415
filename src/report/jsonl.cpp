/*
 * Builds JSON Lines records, one for a checked file and one for the summary, and writes them. The
 * record functions fill an ordered object, so keys appear in the order they are assigned, and
 * line_of turns it into text. Writing is a separate step: write_jsonl_record takes the finished
 * text and flushes after it.
 */
#include "report/jsonl.h"

#include "report/json.h"

#include <array>

namespace kestrix::report {

namespace {

// Names are valid text by the time they reach a row; should one not be, it is still one line of
// valid UTF-8 rather than an exception.
std::string line_of(const Json& object) {
    // An indent of -1 puts the object on one line; line feeds within strings come out escaped.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json findings_of(const ResultRow& row) {
    Json findings = Json::array();
    for (const FindingDetail& d : row.details)
        findings.push_back(Json{{"code", d.code}, {"location", location_entries(d)}, {"sentence", d.sentence}});
    return findings;
}

}  // namespace

std::string base64(std::string_view bytes) {
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        // From n bytes, n + 1 digits carry data and the rest is padding: "Ma" gives the group
        // 0x4D6100, whose first three runs of six bits are T, W and E, and "=" fills the fourth
        // place.
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

WriteResult write_jsonl_record(std::FILE* out, std::string_view record) {
    if (auto written = write_all(out, record); !written) return written;
    return flush(out);
}

std::string jsonl_file_record(const ResultRow& row, const std::optional<std::string>& name_bytes) {
    Json out = Json::object();
    out["type"] = "file";
    out["status"] = info(row.status).csv_code;
    out["file"] = row.file;
    if (name_bytes) out["file_base64"] = base64(*name_bytes);
    out["file_type"] = row.file_type;
    out["size_bytes"] = row.size_bytes ? Json(*row.size_bytes) : Json(nullptr);
    out["findings"] = findings_of(row);
    out["findings_left_out"] = row.details_left_out;
    return line_of(out);
}

std::string jsonl_summary_record(std::span<const ResultRow> rows, std::uint64_t other_types, int exit_code) {
    return jsonl_summary_record_of(count_statuses(rows), other_types, exit_code);
}

std::string jsonl_summary_record_of(const StatusCounts& counts, std::uint64_t other_types, int exit_code) {
    Json out = Json::object();
    out["type"] = "summary";
    out["files"] = counts.rows();
    // Each status in the table gets a key, also at a count of zero, so a reader finds the same
    // keys whatever the counts.
    for (const StatusInfo& s : status_table) out[std::string(s.csv_code)] = counts.of(s.status);
    out["other_types"] = other_types;
    out["exit_code"] = exit_code;
    return line_of(out);
}

}  // namespace kestrix::report
