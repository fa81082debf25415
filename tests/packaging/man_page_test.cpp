/*
 * Holds the program's help output against the two packaging texts that repeat it, the man page and
 * the bash completion. The tests run the built program through a pipe, cut its help into lines and
 * options, and search for each piece in the text read from the source tree. The search goes one
 * way, from the help to the packaging text, so whatever stands only in the packaging text goes
 * unnoticed. The build has to define KESTRIX_SOURCE_DIR and KESTRIX_PROGRAM.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kestrix::testing {
namespace {

const std::filesystem::path packaging = std::filesystem::path(KESTRIX_SOURCE_DIR) / "packaging";

// The arguments are pasted into a shell command unquoted, so the shell splits them at blanks. A
// program that cannot be started gives an empty text, as the shell's own message goes to /dev/null
// too.
std::string help_of(const std::string& args) {
    std::string out;
    std::FILE* pipe = ::popen((std::string(KESTRIX_PROGRAM) + " " + args + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    // The buffer has no terminator, so each block is appended by the count that fread returned; a
    // count of zero ends the loop.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Line feeds are dropped and blank lines kept as empty strings; an empty text gives no lines at
// all.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Only blanks are cut, not tabs. For "  a b " the first kept index is 2 and the last is 4, so
// substr(2, 3) gives "a b".
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

/// The man page as a reader sees it: font macros joined, escapes resolved, one text line per source line.
std::string plain_man_page() {
    const auto source = read_file(packaging / "kestrix.1");
    if (!source) return {};
    std::string out;
    for (const auto& raw : lines_of(*source)) {
        std::string line = raw;
        if (!line.empty() && line[0] == '.') {
            const auto space = line.find(' ');
            if (space == std::string::npos) continue;  // a macro without text
            // Font macros alternate faces between their arguments without blanks; quotes group an argument.
            std::string joined;
            // For .BR \-i ", " \-\-include the loop drops the blanks outside the quotes and keeps
            // the one inside, which gives \-i, \-\-include and, after the escapes below, "-i,
            // --include".
            bool quoted = false;
            for (char c : line.substr(space + 1)) {
                if (c == '"') quoted = !quoted;
                else if (c != ' ' || quoted) joined += c;
            }
            line = joined;
        }
        line = std::regex_replace(line, std::regex(R"(\\f[BIR])"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        // This comes after the font and dash steps, so that the backslash it yields is not read as
        // the start of such an escape: \e- must end as \- and not as a lone dash.
        line = std::regex_replace(line, std::regex(R"(\\e)"), "\\");
        line = std::regex_replace(line, std::regex(R"(\\\(ti)"), "~");
        // The line feed lets the tests search for a text plus "\n", which matches only where a man
        // page line ends.
        out += trimmed(line) + "\n";
    }
    return out;
}

struct HelpOption {
    std::string flags;  // "-i,--include"
    std::string value;  // "glob", or empty for a flag
    std::string help;
};

/// The option lines of a help page: flags, then an optional value name and default, then the help text.
std::vector<HelpOption> options_of(const std::string& help) {
    // For "  -j,--jobs n=4   Workers" the groups are "-j,--jobs", "n" and "Workers"; the default
    // "=4" is matched but not kept. Lines without both a short and a long flag do not match.
    static const std::regex option(R"(^  (-[\w\d],--[\w-]+)(?: (\w+)(?:=\S*)?)?\s{2,}(.*)$)");
    std::vector<HelpOption> found;
    for (const auto& line : lines_of(help)) {
        std::smatch m;
        // An option without a value leaves the second group unmatched, which converts to an empty
        // string.
        if (std::regex_match(line, m, option)) found.push_back({m[1], m[2], m[3]});
    }
    return found;
}

TEST(ManPage, HoldsEveryLineOfTheBlocksAfterTheHelp) {
    const std::string man = plain_man_page();
    ASSERT_FALSE(man.empty());
    const auto help = lines_of(help_of("--help"));
    ASSERT_FALSE(help.empty());
    // Everything from the examples on is fixed text that the man page repeats line by line.
    bool in_blocks = false;
    for (const auto& line : help) {
        // The heading must stand at the left margin, since the untrimmed line is compared; from
        // there on the flag stays set to the end of the help.
        if (line == "Examples:") in_blocks = true;
        const std::string text = trimmed(line);
        if (!in_blocks || text.empty() || text == "Examples:" || text.starts_with("Options: run")) continue;
        EXPECT_NE(man.find(text + "\n"), std::string::npos) << "missing: " << text;
    }
}

TEST(ManPage, DescribesEveryCommandAndOptionAsTheHelpDoes) {
    const std::string man = plain_man_page();
    // The empty command asks for the help of the program itself.
    for (const std::string command : {"folder", "file", "files-from", ""}) {
        SCOPED_TRACE(command);
        const std::string help = help_of(command + " --help");
        // The first line of a help page is its description; at() throws if the program printed
        // nothing, which fails the test.
        const std::string about = lines_of(help).at(0);
        EXPECT_NE(man.find(about + "\n"), std::string::npos) << "missing about text: " << about;
        if (!command.empty()) EXPECT_NE(man.find(command + (command == "files-from" ? " LIST" : " PATH")), std::string::npos);
        const auto options = options_of(help);
        // Without this check a help layout that the pattern no longer matches would leave the loop
        // empty and the test passing.
        ASSERT_FALSE(options.empty());
        for (const auto& o : options) {
            // The man page puts a blank after the comma, so "-i,--include" with the value "glob"
            // is searched as "-i, --include glob".
            const std::string flags = std::regex_replace(o.flags, std::regex(","), ", ");
            const std::string term = o.value.empty() ? flags : flags + " " + o.value;
            EXPECT_NE(man.find(term + "\n"), std::string::npos) << "missing option: " << term;
            if (o.flags != "-h,--help")
                EXPECT_NE(man.find(o.help + "\n"), std::string::npos) << "missing help text: " << o.help;
        }
    }
}

TEST(BashCompletion, OffersEveryCommandAndOption) {
    const auto script = read_file(packaging / "kestrix.bash-completion");
    ASSERT_TRUE(script);
    for (const std::string command : {"folder", "file", "files-from"}) {
        SCOPED_TRACE(command);
        // The completion's case branch for the command lists its words.
        const auto branch = script->find("\n        " + command + ")");
        ASSERT_NE(branch, std::string::npos);
        // The end is searched from "compgen" on, so that a ";;" before it does not cut the branch
        // short of its word list.
        std::string words = script->substr(branch, script->find(";;", script->find("compgen", branch)) - branch);
        // With the quotes turned into blanks, the first and last words of a quoted list have a
        // blank beside them like the others.
        std::ranges::replace(words, '"', ' ');
        for (const auto& o : options_of(help_of(command + " --help"))) {
            const auto comma = o.flags.find(',');
            EXPECT_NE(words.find(" " + o.flags.substr(0, comma) + " "), std::string::npos) << o.flags;
            EXPECT_NE(words.find(" " + o.flags.substr(comma + 1)), std::string::npos) << o.flags;
        }
    }
    EXPECT_NE(script->find("\"folder file files-from help -h --help -V --version\""), std::string::npos);
}

}  // namespace
}  // namespace kestrix::testing
