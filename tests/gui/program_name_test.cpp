// How the command panel names the program: bare only when a shell given PATH would run this
// very file, its full path whenever that is in doubt.

#include "gui/program_name.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

fs::path executable(const TempDir& dir, const fs::path& relative) {
    fs::path file = dir.write(relative, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

TEST(ProgramName, IsBareOnlyWhenTheFirstKestrixOnThePathIsThisProgram) {
    TempDir dir;
    const fs::path program = executable(dir, "own/kestrix");
    executable(dir, "other/kestrix");
    dir.write("plain/kestrix", "not runnable");
    dir.make_dir("folder/kestrix");
    dir.make_dir("linked");
    fs::create_symlink(program, dir.path() / "linked/kestrix");
    dir.make_dir("empty");
    const std::string root = dir.path().string();
    const std::string full = program.string();

    struct Case {
        std::string path;
        std::string want;
    };
    const Case cases[] = {
        {root + "/own", "kestrix"},
        {root + "/empty:" + root + "/own", "kestrix"},
        // Compared by real path: a link on the PATH runs the same file.
        {root + "/linked", "kestrix"},
        {root + "/own/../own", "kestrix"},
        // What the shell would skip does not hide this program.
        {root + "/plain:" + root + "/folder:" + root + "/own", "kestrix"},
        // Another kestrix found first is what the bare name would run.
        {root + "/other:" + root + "/own", full},
        {root + "/empty", full},
        {"", full},
        // Relative entries name the folder the command is pasted in, unknown here.
        {"own", full},
        {":.:" + root + "/own", "kestrix"},
    };
    // From the folder that holds "own", so that a relative entry would find this program.
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(program_name(program, c.path), c.want);
    }
    fs::current_path(was);
}

TEST(ProgramName, NamesTheRunningProgramAsItsPathFindsIt) {
    // This test program is never on PATH as "kestrix", so it is named by its full path.
    const std::string name = running_program_name();
    EXPECT_EQ(name, fs::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace kestrix::gui
