/*
 * Tests check_file on files in a temporary folder, mostly through the verdict its outcome leads
 * to. The caller supplies the container flag, while presets are recognised from the path alone. A
 * missing file and a cancel flag set beforehand have tests of their own.
 */
#include "zipcheck/check.h"

#include "../structure/outcome_text.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using report::Status;
using testing::ZipBuilder;

const std::string xml = "<?xml version=\"1.0\"?>\n<preset/>\n";

TEST(CheckFile, OpensTheFileAndKnowsPresetsByExtension) {
    const testing::TempDir dir;
    struct Case {
        std::string_view file;
        std::string content;
        std::optional<Status> want;
    };
    // The same XML is ok as a.preset and not_supported as project.ktl. Letter case does not
    // matter, and the last extension decides, so d.preset.txt is no preset. setup.exe brings an
    // info finding alone, which leaves the status at ok.
    const std::vector<Case> cases = {
        {"empty.xktc", "", Status::unreadable},
        {"empty.txt", "", Status::not_supported},
        {"project.ktl", xml, Status::not_supported},
        {"a.preset", xml, Status::ok},
        {"b.PRESET", xml + "PK\x05\x06", Status::suspicious},
        {"c.Preset", xml + "PK\x05\x06", Status::suspicious},
        {"d.preset.txt", xml + "PK\x05\x06", Status::not_supported},
        {"scan.xktc", ZipBuilder{}.add("../evil.dll", "MZ").build_string(), Status::suspicious},
        {"setup.xktc", ZipBuilder{}.add("setup.exe", "MZ").build_string(), Status::ok},
    };
    const std::atomic<bool> cancel{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir.write(c.file, c.content);
        EXPECT_EQ(verdict(check_file(path, is_container_name(c.file), cancel)), c.want);
    }
}

TEST(CheckFile, AMissingFileIsUnreadable) {
    const testing::TempDir dir;
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(test::outcome_text(check_file(dir.path() / "absent.xktc", true, cancel)), "unreadable:open-failed");
}

TEST(CheckFile, ASetCancelFlagGivesNoStatus) {
    const testing::TempDir dir;
    const auto path = dir.write("a.xktc", ZipBuilder{}.add("a.txt", "x").build_string());
    const std::atomic<bool> cancel{true};
    // A cancelled check has no verdict, hence the optional.
    EXPECT_EQ(verdict(check_file(path, true, cancel)), std::nullopt);
}

}  // namespace
}  // namespace kestrix::zipcheck
