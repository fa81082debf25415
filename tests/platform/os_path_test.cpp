/*
 * Checks the conversions between paths and strings and the two ways to make a path absolute, one
 * by name only and one that asks the file system.
 */
#include "platform/os_path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kestrix::platform {
namespace {

TEST(OsPath, KeepsEveryNameThroughOurStrings) {
    // The literal is split after \x9F because the "e" that follows would be read as one more hex
    // digit.
    const std::string names[] = {"plain.xktc", "Stra\xC3\x9F" "e \xE2\x82\xAC.xktc", "\xF0\x9F\x98\x80"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(string_from_path(path_from_string(name)), name);
        EXPECT_EQ(display_text(path_from_string(name)), name);
    }
}

TEST(OsPath, FullPathResolvesDotsByNameOnly) {
    testing::TempDir dir;
    // The folder "missing" does not exist, so this succeeds only if ".." is resolved without
    // looking at the disk.
    auto full = full_path(dir.path() / "missing" / ".." / "a.xktc");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, dir.path() / "a.xktc");
    EXPECT_TRUE(full->is_absolute());
}

TEST(OsPath, CanonicalPathNeedsAnExistingFile) {
    testing::TempDir dir;
    const auto file = dir.write("sub/a.xktc", "x");
    auto canonical = canonical_path(dir.path() / "sub" / ".." / "sub" / "a.xktc");
    ASSERT_TRUE(canonical);
    // The temporary folder may itself lie behind a link, so both sides are made canonical before
    // they are compared.
    auto direct = canonical_path(file);
    ASSERT_TRUE(direct);
    EXPECT_EQ(*canonical, *direct);
    EXPECT_EQ(direct->filename(), "a.xktc");
    EXPECT_FALSE(canonical_path(dir.path() / "missing.xktc"));
}

}  // namespace
}  // namespace kestrix::platform
