#include "cli/sarif_setup.h"

#include "platform/os_path.h"
#include "report/version.h"
#include "zipcheck/reason.h"

#include <filesystem>

namespace kestrix::cli {

namespace {

// One rule per reason code, weighed as the check weighs its findings.
[[nodiscard]] std::vector<report::SarifRule> sarif_rules() {
    std::vector<report::SarifRule> rules;
    for (const zipcheck::ReasonEntry& r : zipcheck::every_reason()) {
        report::SarifLevel level = report::SarifLevel::warning;
        switch (r.kind) {
            case zipcheck::FindingKind::risk: level = report::SarifLevel::error; break;
            case zipcheck::FindingKind::not_checked: level = report::SarifLevel::warning; break;
            case zipcheck::FindingKind::info: level = report::SarifLevel::note; break;
        }
        rules.push_back({std::string(r.text.code), std::string(r.text.sentence), level});
    }
    return rules;
}

// The folder the rows' paths are relative to: the checked folder, the folder that holds the
// checked file, or for a list the working folder its names are relative to.
[[nodiscard]] std::string base_folder_of(const Invocation& run) {
    std::filesystem::path given = platform::path_from_string(run.list_path ? "." : run.request.path);
    auto full = platform::full_path(given);
    std::filesystem::path folder = full ? *full : given;
    if (!run.list_path && run.request.mode == report::Mode::file) folder = folder.parent_path();
    return platform::display_text(folder);
}

}  // namespace

report::SarifRun sarif_run_of(const Invocation& run) {
    return report::SarifRun{.tool_name = "kestrix",
                            .tool_full_name = "Kestrix Guard",
                            .version = report::program_version(),
                            .semantic_version = report::semantic_version(),
                            .rules = sarif_rules(),
                            .base_uri = report::folder_uri(base_folder_of(run))};
}

}  // namespace kestrix::cli
