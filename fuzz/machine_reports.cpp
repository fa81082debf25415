// File names and entry names are whatever a disk or an archive holds; the JSON Lines and SARIF
// writers must turn any of them into one valid JSON line, a valid log and a URI of plain
// characters. The input is split at NUL bytes into the row's texts.
#include "report/json.h"
#include "report/jsonl.h"
#include "report/sarif.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrix::report;

namespace {

// N NUL bytes give N + 1 parts, empty ones included, so even empty input yields one part and
// callers may use parts[0] and back() unchecked.
std::vector<std::string> parts_of(std::string_view text) {
    std::vector<std::string> parts;
    for (auto at = text.find('\0'); at != std::string_view::npos; at = text.find('\0')) {
        parts.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.emplace_back(text);
    return parts;
}

ResultRow row_of(const std::vector<std::string>& parts) {
    ResultRow row;
    // Lengths stand in for numbers here, so the fuzzer reaches each of the four values by growing
    // or shrinking the first text.
    row.status = static_cast<Status>(parts[0].size() % 4);
    row.file = parts[0];
    row.file_type = parts.size() > 1 ? parts[1] : "";
    // Details take the texts from the third on in pairs, and an unpaired last one is dropped: five
    // parts give one detail, six give two.
    for (std::size_t i = 2; i + 1 < parts.size(); i += 2)
        row.details.push_back(FindingDetail{parts[i], parts[i + 1], parts[i + 1]});
    row.details_left_out = parts.size() % 3;
    return row;
}

void expect_one_json_line(const std::string& line) {
    // The first newline must also be the last character, so a raw line break from a name cannot
    // split the record.
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
    if (!parse_json(line)) std::abort();
}

std::string sarif_of(const ResultRow& row) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    if (out == nullptr) std::abort();
    {
        // The inner scope destroys the writer while its stream is still open.
        SarifWriter writer(out, SarifRun{.tool_name = "kestrix",
                                         .tool_full_name = "Kestrix Guard",
                                         .version = "0",
                                         .semantic_version = "0.0.0",
                                         .rules = {{row.file_type, row.file, SarifLevel::error}},
                                         .base_uri = folder_uri("/" + row.file)});
        // Writing the row twice also tests how one result follows another in the log.
        if (!writer.start() || !writer.write_row(row) || !writer.write_row(row) || !writer.finish(1, row.file))
            std::abort();
    }
    // Closing flushes the stream and settles buffer and size, so both are read only afterwards.
    // The buffer is then ours to free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = parts_of(std::string_view(reinterpret_cast<const char*>(data), size));
    const ResultRow row = row_of(parts);
    expect_one_json_line(jsonl_file_record(row, parts.back()));
    expect_one_json_line(jsonl_summary_record({&row, 1}, parts.size(), 1));
    const std::string uri = path_uri(row.file);
    for (const char c : uri)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    const auto log = parse_json(sarif_of(row));
    // Each write gives one result per detail, or a single one for an unreadable row without
    // details. Three details therefore make 6 results, an unreadable row with none makes 2, and
    // other rows without details make 0.
    if (!log || (*log)["runs"][0]["results"].size() != 2 * row.details.size() + (row.details.empty() &&
                                                                                   row.status == Status::unreadable ? 2 : 0))
        std::abort();
    return 0;
}
