#pragma once

#include "report/row.h"
#include "report/write_error.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::report {

/// How much a result weighs in a code-scanning dashboard.
enum class SarifLevel { error, warning, note };

[[nodiscard]] std::string_view describe(SarifLevel level);

/// One reason code as a SARIF rule: the code is its id, the sentence its short description.
struct SarifRule {
    std::string id;
    std::string description;
    SarifLevel level = SarifLevel::warning;
};

/// The rule for a file that never reached the check: it could not be listed, or its details
/// could not be read, so the row has no reason of its own.
[[nodiscard]] SarifRule file_unavailable_rule();

struct SarifRun {
    std::string tool_name;
    std::string tool_full_name;
    std::string version;           // as the window shows it
    std::string semantic_version;  // the same number as major.minor.patch
    std::vector<SarifRule> rules;  // one per reason code; `file_unavailable_rule` is added
    std::string base_uri;          // "file:///…/": the folder the files' paths are relative to
};

/// The base a SARIF log names its files against, "%SRCROOT%" as code-scanning services expect.
inline constexpr std::string_view sarif_base_id = "%SRCROOT%";

/// A file given as an absolute path (either separator on Windows) as a file URI.
[[nodiscard]] std::string file_uri(std::string_view absolute_path);

/// A folder given as an absolute path with "/" separators as a file URI ending in "/".
[[nodiscard]] std::string folder_uri(std::string_view absolute_path);

/// A displayed path as a URI reference: percent-encoded UTF-8, "/" between components.
[[nodiscard]] std::string path_uri(std::string_view display);

/// Writes one SARIF 2.1.0 log with one run as the rows arrive: the head with the tool and its
/// rules, one result per finding (and one per file that could not be checked), then the
/// invocation with the exit code. Each result is flushed as it is written.
class SarifWriter {
public:
    SarifWriter(std::FILE* out, SarifRun run);
    SarifWriter(const SarifWriter&) = delete;
    SarifWriter& operator=(const SarifWriter&) = delete;

    [[nodiscard]] WriteResult start();
    [[nodiscard]] WriteResult write_row(const ResultRow& row);
    /// What `write_row` writes, for a caller that gathers the rows' text itself.
    [[nodiscard]] std::string row_text(const ResultRow& row);
    /// Closes the log; `exit_meaning` is what the exit code says.
    [[nodiscard]] WriteResult finish(int exit_code, std::string_view exit_meaning);

private:
    [[nodiscard]] std::vector<nlohmann::ordered_json> results_of(const ResultRow& row) const;
    [[nodiscard]] std::optional<std::size_t> rule_index(std::string_view code) const;

    std::FILE* out_;
    SarifRun run_;
    bool first_result_ = true;
};

}  // namespace kestrix::report
