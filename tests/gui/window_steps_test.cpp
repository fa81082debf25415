// The window's pure steps: version text, window fit, start folder, show-in-folder targets.
#include "gui/fit.h"
#include "gui/show_target.h"
#include "gui/start_folder.h"
#include "gui/version.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The two digits are a minimum width, not a limit: 8 becomes 08 and 0 becomes 00, while 123 keeps
// all its digits. The major number gets no padding, so 1 stays 1.
TEST(VersionText, PadsMinorAndPatchToTwoDigits) {
    struct Case {
        unsigned major, minor, patch;
        std::string_view want;
    };
    for (const Case& c : {Case{2026, 12, 8, "2026-12-08"}, Case{2027, 3, 15, "2027-03-15"},
                          Case{1, 0, 0, "1-00-00"}, Case{2026, 123, 4, "2026-123-04"}}) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(version_text(c.major, c.minor, c.patch), c.want);
    }
}

TEST(VersionText, OfThisBuildIsMadeOnceFromTheProjectVersion) {
    EXPECT_EQ(app_version(), "2026-12-08");
    // Equal text would also pass with a fresh string per call; equal addresses show that both
    // calls return a reference to one stored object.
    EXPECT_EQ(&app_version(), &app_version());
}

TEST(WindowFit, KeepsTheConfiguredSizeOrShrinksToNinetyPercent) {
    struct Case {
        std::string_view name;
        FitInput in;
        // No value means the window keeps its configured size. A plan carries the minimum size
        // along with the size, because a minimum above the new size would stop the window from
        // shrinking.
        std::optional<FitPlan> want;
    };
    // The frame is the outer size minus the inner size, and the wanted sizes are 90 % of what the
    // work area leaves beside it. At scale 1.25 the height is (1040 - 39) / 1.25 * 0.9 = 720.72,
    // so 721; the width could be (1920 - 16) / 1.25 * 0.9 = 1370 and therefore stays at 1034. At
    // scale 1 the same window fits with one pixel to spare, 1039 against 1040.
    const Case cases[] = {
        {"a full HD screen at scale 1 fits",
         {.work_width = 1920, .work_height = 1040, .outer_width = 1050, .outer_height = 1039,
          .inner_width = 1034, .inner_height = 1000, .scale = 1},
         std::nullopt},
        {"the same screen at scale 1.25 is too low",
         {.work_width = 1920, .work_height = 1040, .outer_width = 1050, .outer_height = 1039,
          .inner_width = 1034, .inner_height = 1000, .scale = 1.25},
         FitPlan{.min_width = 1034, .min_height = 560, .width = 1034, .height = 721}},
        {"a small screen lowers the minimum too",
         {.work_width = 800, .work_height = 600, .outer_width = 1034, .outer_height = 1000,
          .inner_width = 1034, .inner_height = 1000, .scale = 1},
         FitPlan{.min_width = 720, .min_height = 540, .width = 720, .height = 540}},
        {"a frame reported smaller than the content counts as none",
         {.work_width = 800, .work_height = 600, .outer_width = 0, .outer_height = 0,
          .inner_width = 1034, .inner_height = 1000, .scale = 1},
         FitPlan{.min_width = 720, .min_height = 540, .width = 720, .height = 540}},
        {"a screen smaller than the frame keeps one pixel",
         {.work_width = 10, .work_height = 10, .outer_width = 1100, .outer_height = 1100,
          .inner_width = 1034, .inner_height = 1000, .scale = 1},
         FitPlan{.min_width = 1, .min_height = 1, .width = 1, .height = 1}},
        {"a monitor without a scale is left alone",
         {.work_width = 800, .work_height = 600, .outer_width = 1034, .outer_height = 1000,
          .inner_width = 1034, .inner_height = 1000, .scale = 0},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_window(c.in), c.want);
    }
}

TEST(StartFolder, OpensInTheNamedFolderOrItsParent) {
    TempDir dir;
    const fs::path data = dir.make_dir("Data");
    const fs::path project = dir.write("Data/housing.ktl", "");
    const std::string data_text = data.string();
    const std::string project_text = project.string();

    struct Case {
        std::string_view name;
        std::string start;
        std::optional<fs::path> want;
    };
    // The fallback goes up one level and no further: Data/gone gives Data, but the parent of
    // Data/gone/deeper does not exist either, so the answer is empty. The trailing separator needs
    // its own case because parent_path of "Data/gone/" is "Data/gone", not "Data".
    const Case cases[] = {
        {"nothing chosen yet", "", std::nullopt},
        {"blanks only", " \t ", std::nullopt},
        {"quotes only", "\"\"", std::nullopt},
        {"a folder", data_text, data},
        {"a quoted file followed by a blank", " \"" + project_text + "\" ", data},
        {"a deleted folder whose parent exists", (data / "gone").string(), data},
        {"a deleted folder written with its separator", (data / "gone").string() + "/", data},
        {"nothing of it exists", (data / "gone" / "deeper").string(), std::nullopt},
        {"a bare name has no parent", "no-such-name-here", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(start_folder(c.start), c.want);
    }
}

TEST(ShowTarget, JoinsTheRowToWhatWasChecked) {
    TempDir dir;
    const fs::path data = dir.make_dir("Data");
    dir.write("Data/housing.ktl", "");
    const fs::path scan = dir.write("Data/[kt-data] housing/scan1.xktc", "");
    const report::Request folder{.mode = report::Mode::folder, .path = data.string()};
    const report::Request file{.mode = report::Mode::file, .path = (data / "housing.ktl").string()};

    struct Case {
        std::string_view name;
        report::Request request;
        std::string file;
        fs::path want;
    };
    // Row names are relative to the checked folder or, for a file check, to the folder holding
    // that file, so Data is the base in both modes. The "." row must yield Data itself: paths
    // compare element by element, and "Data/." is not equal to "Data".
    const Case cases[] = {
        {"a row of a folder check", folder, "[kt-data] housing/scan1.xktc", scan},
        {"a project folder's row of a file check", file, "[kt-data] housing/scan1.xktc", scan},
        {"the checked file itself", file, "housing.ktl", data / "housing.ktl"},
        {"the checked folder itself", folder, ".", data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show_target(c.request, c.file), c.want);
    }
}

TEST(ShowTarget, RefusesWhatIsGoneOrCarriesAQuote) {
    TempDir dir;
    const fs::path data = dir.make_dir("Data");
    // The file has to exist, or the refusal for its quote could not be told from the one for a
    // missing file.
    dir.write("Data/say \"hi\".xktc", "");
    const report::Request folder{.mode = report::Mode::folder, .path = data.string()};

    EXPECT_EQ(show_target(folder, "deleted.xktc"),
              std::unexpected("Not found: " + (data / "deleted.xktc").string()));
    EXPECT_EQ(show_target(folder, "say \"hi\".xktc"),
              std::unexpected("Cannot show " + (data / "say \"hi\".xktc").string() + ": the path contains a quote"));
}

}  // namespace
}  // namespace kestrix::gui
