// Values that begin with "-", written as the window's equivalent command writes them for a POSIX
// shell: "./" before a path, and a pattern joined to its long option by "=". The program must read
// them as the values they are, not as options.
#include "cli/program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {
namespace {

#ifndef _WIN32  // the forms of a POSIX shell
TEST(DashValues, AreReadAsValuesInTheFormsOfTheEquivalentCommand) {
    const TempDir dir;
    dir.write("-x/-r.xktc", "plain data");
    dir.write("-x/a.xktc", "plain data");
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
        std::vector<std::string_view> listed;
        std::vector<std::string_view> not_listed;
    };
    const Case cases[] = {
        {"a folder after ./", {"folder", "./-x"}, {"-r.xktc", "a.xktc"}, {}},
        {"an include list after =", {"folder", "./-x", "--include=-r.xktc"}, {"-r.xktc"}, {"a.xktc"}},
        {"an exclude list after =", {"folder", "./-x", "--exclude=-r.xktc"}, {"a.xktc"}, {"-r.xktc"}},
        {"an include list that is an option's name", {"folder", "./-x", "--include=-r"}, {}, {"-r.xktc", "a.xktc"}},
        {"a file after ./", {"file", "./-x/-r.xktc"}, {"-r.xktc"}, {"a.xktc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_kestrix(c.args, {.cwd = dir.path()});
        EXPECT_NE(run.exit_code, 2) << run.err;
        for (auto name : c.listed) EXPECT_NE(run.out.find(name), std::string::npos) << run.out;
        for (auto name : c.not_listed) EXPECT_EQ(run.out.find(name), std::string::npos) << run.out;
    }
}
#endif

}  // namespace
}  // namespace kestrix::testing
