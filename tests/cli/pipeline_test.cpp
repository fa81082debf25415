// The reports that pipelines read (JSON Lines, SARIF), the version, and lists of files that
// another program chose.
#include "cli/program.h"
#include "cli/sarif_validator.h"
#include "report/json.h"
#include "report/jsonl.h"
#include "report/version.h"
#include "support/csv_reader.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrix::testing {
namespace {

namespace fs = std::filesystem;
using report::Json;

// An archive with a single entry. Passing another archive as the content nests them, which is how
// the tests below build their layers.
std::string zip_with(std::string name, std::string_view content = "x") {
    return ZipBuilder{}.add(std::move(name), content).build_string();
}

// One file per reason a file can reach from outside, named after the code it shows.
void write_every_reason(const TempDir& dir) {
    const std::string clean = zip_with("inner.txt", "clean");
    std::string deep = clean;
    // Wraps from the inside out: the first round makes l5.zip around the clean archive and the
    // last makes l0.zip, so a reader opens six nested archives before it meets inner.txt.
    for (int level = 5; level >= 0; --level) deep = zip_with("l" + std::to_string(level) + ".zip", deep);
    std::string layered = clean;
    // Nine gzip layers, one around the other, against the single layer of gz below.
    for (int i = 0; i < 9; ++i) layered = gzip(layered);
    const std::string gz = gzip(clean);
    const std::string xml = "<?xml version=\"1.0\"?>\n<settings>plain</settings>\n";
    // The name up to the dot is the code the file must bring about; the SARIF test looks for these
    // codes among the results. The sizes are false on purpose: 3u << 30 claims 3 GiB for a small
    // entry and still fits the 32-bit field, and 1u << 30 puts the directory far behind the end of
    // the file. The mode 0120777 marks a symbolic link. Cutting 8 bytes off gz removes just the
    // gzip trailer, its checksum and length. The duplicate names differ in case and in the
    // separator.
    const std::pair<std::string, std::string> files[] = {
        {"name-empty.xktc", zip_with("")},
        {"name-control-char.xktc", zip_with("a\x1b[2Jb.txt")},
        {"name-backslash.xktc", zip_with("dir\\file.txt")},
        {"name-absolute.xktc", zip_with("/etc/passwd")},
        {"name-drive-letter.xktc", zip_with("C:evil.txt")},
        {"name-stream.xktc", zip_with("notes.txt:hidden")},
        {"name-traversal.xktc", zip_with("outer/x.zip", zip_with("../evil.dll"))},
        {"disguised-project-name.xktc", zip_with("plan.ktp.txt")},
        {"device-name.xktc", zip_with("con.txt")},
        {"unicode-name-mismatch.xktc",
         ZipBuilder{}.add("a.txt", "x").central_extra(unicode_path_extra(1, crc32_of("a.txt"), "b.txt")).build_string()},
        {"header-name-mismatch.xktc", ZipBuilder{}.add("a.txt", "x").local_name("b.txt").build_string()},
        {"header-size-mismatch.xktc", ZipBuilder{}.add("a.txt", "hello").local_compressed_size(3).build_string()},
        {"missing-local-header.xktc", ZipBuilder{}.add("a.txt", "x").central_only().build_string()},
        {"hidden-local-header.xktc", ZipBuilder{}.add("a.txt", "x").add("hidden.txt", "y").local_only().build_string()},
        {"unix-special-type.xktc", ZipBuilder{}.add("link", "/etc").unix_mode(0120777).build_string()},
        {"duplicate-name.xktc", ZipBuilder{}.add("Dir/File.xml", "x").add("dir\\file.XML", "y").build_string()},
        {"sfx-stub.xktc", ZipBuilder{}.prefix("MZ self-extractor").add("a.txt", "x").build_string()},
        {"nested-unverifiable.xktc", ZipBuilder{}.add("x.zip", clean).crc(1).build_string()},
        {"nested-too-deep.xktc", deep},
        {"nested-too-large.xktc",
         ZipBuilder{}.add("x.zip", clean, ZipBuilder::deflate).uncompressed_size(3u << 30).build_string()},
        {"no-directory-risk.xktc", ZipBuilder{}.add("../evil", "x").no_end_record().build_string()},
        {"compression-layers.xktc", gz},
        {"truncated-layer.xktc", gz.substr(0, gz.size() - 8)},
        {"layers-too-deep.xktc", layered},
        {"foreign-format.xktb", "\x28\xb5\x2f\xfd" + std::string(40, 'z')},
        {"encoded-payload.ktl", xml + "begin-base64 644 payload.bin\nQmFzZTY0IHBheWxvYWQgZm9yIHRlc3Rpbmc=\n====\n"},
        {"preset-holds-zip.preset", xml + "PK\x05\x06" + xml},
        {"no-zip-structure.xktc", "just text"},
        {"no-end-record.xktc", ZipBuilder{}.add("a.txt", "x").no_end_record().build_string()},
        {"damaged-end-record.xktc", ZipBuilder{}.add("a.txt", "x").directory_offset(1u << 30).build_string()},
        {"damaged-directory.xktc", ZipBuilder{}.add("a.txt", "x").version_needed(99).build_string()},
        {"lfs-pointer.xktc", "version https://git-lfs.github.com/spec/v1\noid sha256:0\nsize 1\n"},
        {"damaged-layer.xktc", "\x1f\x8b\x08 garbage garbage garbage"},
    };
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

// Names that break naive reports: line breaks, control characters, quotes, a byte that is no
// UTF-8, URI delimiters, a leading dash and a joint of the details' own notation.
void write_hostile_names(const TempDir& dir) {
    // The entry's name holds the joint " > " and an escape byte too, so the locations of findings
    // are as hostile as the file names.
    const std::string risky = zip_with("a > b/\x1b[31m../evil.dll");
#ifndef _WIN32
    // Windows does not allow control characters, double quotes or question marks in file names, so
    // these files are made on other systems.
    dir.write("new\nline.xktc", risky);
    dir.write("tab\there.xktc", "no zip");
    // The literal is split because the b of "byte" is a hex digit and would be read as part of
    // \xff.
    dir.write("bad\xff" "byte.xktc", risky);
    dir.write("esc\x1b[2J.xktc", risky);
    dir.write("q\"uote's.xktc", risky);
    dir.write("hash#query?%25.xktc", risky);
#endif
    dir.write("-dash.xktc", risky);
    dir.write("per%25cent#1 & 'x'.xktc", risky);
    // The one file in a subfolder: a check without -r would not reach it.
    dir.write("sub dir/ä ö 文.xktc", risky);
    dir.write("=formula.xktc", "");
}

std::vector<Json> json_lines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto parsed = report::parse_json(line);
        EXPECT_TRUE(parsed && parsed->is_object()) << "not one JSON object: " << line;
        // A line that does not parse is reported above and then left out, so the indices of the
        // lines after it move down by one.
        if (parsed) lines.push_back(std::move(*parsed));
    }
    // getline returns a last line without its line end just the same, so a report that was cut
    // short has to be noticed here.
    EXPECT_TRUE(out.empty() || out.ends_with('\n'));
    return lines;
}

// Runs a check as SARIF into a file beside the checked folder and asks the validator about it.
Json validated_sarif(const std::vector<std::string>& args, const fs::path& cwd) {
    const TempDir out;
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--format", "sarif", "-o", (out.path() / "log.sarif").string()});
    const auto run = run_kestrix(all, {.cwd = cwd});
    // Findings (1) and files that can't be checked (3) are normal for these inputs. Code 2 would
    // mean that the arguments put together above were refused.
    EXPECT_TRUE(run.exit_code >= 0 && run.exit_code != 2) << run.err;
    // No value means there is no validator to ask, which is a failure except on Windows; an empty
    // string means it had nothing to object to.
    if (auto errors = sarif_errors(out.path() / "log.sarif")) {
        EXPECT_EQ(*errors, "");
    } else {
#ifndef _WIN32
        ADD_FAILURE() << "the SARIF validator is missing: run scripts/setup.sh";
#endif
    }
    auto log = report::parse_json(read_file(out.path() / "log.sarif").value_or(""));
    EXPECT_TRUE(log);
    // ASSERT can't be used in a function that returns a value, so a log that does not parse is
    // reported above and an empty one is returned.
    if (!log) return Json{};
    // The log states the exit code itself, and it must be the one the process really ended with.
    EXPECT_EQ((*log)["runs"][0]["invocations"][0]["exitCode"], run.exit_code);
    return *log;
}

// What the JSON Lines of the same check make of each file: one result per finding, and one for
// a file that could not be checked and has none.
std::multiset<std::string> results_expected_from(const std::vector<Json>& lines) {
    // A multiset, because the same code may come from several files or several times from one, and
    // the numbers must agree too.
    std::multiset<std::string> want;
    for (const Json& line : lines) {
        if (line["type"] != "file") continue;
        for (const Json& f : line["findings"]) want.insert(f["code"].get<std::string>());
        // A file without findings that could not be checked still needs a result in SARIF, or the
        // log would not mention the failure. If it has findings, they already explain it and
        // nothing is added.
        if (line["findings"].empty() && line["status"] == "check_not_possible") want.insert("file-unavailable");
    }
    return want;
}

std::multiset<std::string> results_in(const Json& log) {
    std::multiset<std::string> got;
    const Json& run = log["runs"][0];
    for (const Json& r : run["results"]) {
        got.insert(r["ruleId"].get<std::string>());
        // ruleIndex is a position in the driver's list of rules, so the rule found there must have
        // the id the result names. Adding or sorting rules without renumbering the results would
        // show up here.
        EXPECT_EQ(run["tool"]["driver"]["rules"][r["ruleIndex"].get<std::size_t>()]["id"], r["ruleId"]);
    }
    return got;
}

TEST(Version, IsPrintedOnStdoutWithExitCodeZero) {
    for (const char* flag : {"--version", "-V"}) {
        SCOPED_TRACE(flag);
        const auto run = run_kestrix({flag});
        EXPECT_EQ(run.out, "kestrix " + report::program_version() + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_code, 0);
    }
    // The loop above takes its expected text from program_version() itself; this line alone pins
    // the value and has to change with each new version.
    EXPECT_EQ(report::program_version(), "2026-12-08") << "the window's text for 2026.12.8";
}

TEST(Version, TakesNoValueAndBelongsToTheProgramNotASubcommand) {
    // The first case gives the flag a value, the second puts it after a subcommand; both are
    // invalid arguments (2) and leave stdout empty.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version=1"}, {"folder", ".", "--version"}}) {
        SCOPED_TRACE(args.back());
        const auto run = run_kestrix(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
    }
}

TEST(Format, RefusesANameItDoesNotKnow) {
    const auto run = run_kestrix({"folder", ".", "--format", "json"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("json"), std::string::npos) << run.err;
}

TEST(Format, WritesTheAskedFormatToStdoutOrToTheReportFile) {
    const TempDir dir;
    dir.write("a.xktc", zip_with("../evil.dll"));
    const auto csv = run_kestrix({"file", "a.xktc", "--format", "csv"}, {.cwd = dir.path()});
    // The 121 bytes are those of the archive above: local header 30, name 11 and content 1,
    // directory entry 46 and name 11, end record 22.
    EXPECT_EQ(csv.out, "\xEF\xBB\xBFstatus,file,type,size_bytes\npotential_risk_detected,a.xktc,XKTC,121\n");
    const auto text = run_kestrix({"file", "a.xktc", "-f", "text", "-o", "report.txt"}, {.cwd = dir.path()});
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(read_file(dir.path() / "report.txt"), "a.xktc  Potential risk detected\n");
    const auto jsonl = run_kestrix({"file", "a.xktc", "--format", "jsonl", "-o", "report.jsonl"}, {.cwd = dir.path()});
    EXPECT_EQ(jsonl.out, "");
    // One line for the file and one for the summary.
    EXPECT_EQ(json_lines(read_file(dir.path() / "report.jsonl").value_or("")).size(), 2u);
    // The summary on stderr and the exit code depend on neither the format nor where the report
    // goes.
    for (const auto* run : {&csv, &text, &jsonl}) {
        EXPECT_EQ(run->err, "kestrix: 1 files: 0 security check passed, 1 potential risk detected\n");
        EXPECT_EQ(run->exit_code, 1);
    }
}

TEST(JsonLines, ParseLineByLineAndAgreeWithTheCsvReport) {
    const TempDir dir;
    open_to_everyone(dir.path());
    write_every_reason(dir);
    dir.write("sub/clean.xktc", zip_with("readme.txt"));
    dir.write("sub/empty.ktl", "");
    // A file of another type gets no row but is counted, as other_types in the summary below.
    dir.write("notes.txt", "other");
    const auto run = run_kestrix({"folder", ".", "-r", "--format", "jsonl"}, {.cwd = dir.path()});
    const auto csv_run = run_kestrix({"folder", ".", "-r", "-d", "-o", "report.csv"}, {.cwd = dir.path()});
    // The second run writes its report into the folder it checks, and stderr must still be the
    // same. So report.csv may not be counted as another file of a foreign type.
    EXPECT_EQ(run.err, csv_run.err);
    EXPECT_EQ(run.exit_code, csv_run.exit_code);
    const auto records = parse_csv(read_file(dir.path() / "report.csv").value_or(""));
    const auto lines = json_lines(run.out);
    // The CSV has a header before its rows and the JSON Lines have a summary after theirs, so both
    // have the same length, and record i belongs to line i - 1.
    ASSERT_EQ(lines.size(), records.size()) << "one line per row, one summary line for the header";
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Json& line = lines[i - 1];
        const auto& record = records[i];
        SCOPED_TRACE(record[1]);
        EXPECT_EQ(line["type"], "file");
        EXPECT_EQ(line["status"], record[0]);
        EXPECT_EQ(line["file"], record[1]);
        EXPECT_EQ(line["file_type"], record[2]);
        // A size that is not known is null in JSON and an empty field in the CSV.
        EXPECT_EQ(line["size_bytes"].is_null() ? "" : std::to_string(line["size_bytes"].get<std::uint64_t>()), record[3]);
        // Puts the details column together again from the JSON: code, location and sentence with
        // tabs between them, the entries of a location joined with " > ", and a line feed between
        // findings. For name-traversal.xktc the location becomes "outer/x.zip > ../evil.dll".
        std::string details;
        for (const Json& f : line["findings"]) {
            std::string location;
            for (const Json& entry : f["location"]) location += (location.empty() ? "" : " > ") + entry.get<std::string>();
            details += (details.empty() ? "" : "\n") + f["code"].get<std::string>() + "\t" + location + "\t" +
                       f["sentence"].get<std::string>();
        }
        EXPECT_EQ(details, record[4]);
    }
    const Json& summary = lines.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["files"], records.size() - 1);
    EXPECT_EQ(summary["other_types"], 1);
    EXPECT_EQ(summary["exit_code"], run.exit_code);
}

TEST(JsonLines, ListTheEntriesOfALocationAsTheArchivesNameThemEvenWhereANameHoldsTheJoint) {
    const TempDir dir;
    // As text this location reads "x > y.zip > in/../evil.txt", which could be three entries. The
    // array must have two, so it can't have been made by splitting that text.
    dir.write("a.xktc", zip_with("x > y.zip", zip_with("in/../evil.txt")));
    // Here the joint stands in the content of an entry and must not turn up as part of the
    // location.
    dir.write("b.xktc", zip_with("inner.zip", "not a zip > but says so"));
    const auto lines = json_lines(run_kestrix({"folder", ".", "-f", "jsonl"}, {.cwd = dir.path()}).out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["findings"][0]["code"], "name-traversal");
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(lines[0]["findings"][0]["location"], (Json{"x > y.zip", "in/../evil.txt"}));
    EXPECT_EQ(lines[1]["findings"][0]["location"], (Json{"inner.zip"}));
    const auto text = run_kestrix({"file", "a.xktc", "-d"}, {.cwd = dir.path()});
    EXPECT_NE(text.out.find("    x > y.zip > in/../evil.txt  [name-traversal] "), std::string::npos) << text.out;
}

TEST(JsonLines, CarryANameThatIsNoTextAsItsBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16; the POSIX bytes stand for them here";
#else
    const TempDir dir;
    dir.write("sub/bad\xff.xktc", "no zip");
    const auto run = run_kestrix({"folder", ".", "-r", "--format", "jsonl"}, {.cwd = dir.path()});
    const auto lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["file"], "sub/bad\xEF\xBF\xBD.xktc");
    // The readable name has U+FFFD in place of the byte, and so can't lead back to the file; the
    // Base64 form holds the exact bytes of the whole reported path, folder included.
    EXPECT_EQ(lines[0]["file_base64"], report::base64("sub/bad\xff.xktc"));
#endif
}

TEST(JsonLines, ABrokenPipeIsAReportError) {
    const TempDir dir;
    dir.write("a.xktc", zip_with("readme.txt"));
    // The one file would pass, so exit code 3 comes from the failed writing of the report alone.
    const auto run = run_kestrix({"folder", ".", "--format", "jsonl"}, {.cwd = dir.path(), .out = Stdout::broken_pipe});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.err.find("kestrix: cannot write the report: "), std::string::npos) << run.err;
}

TEST(Sarif, OfCraftedFilesWithEveryReasonPassesTheValidatorWithOneResultPerFinding) {
    const TempDir dir;
    write_every_reason(dir);
    const Json log = validated_sarif({"folder", "."}, dir.path());
    const auto lines = json_lines(run_kestrix({"folder", ".", "--format", "jsonl"}, {.cwd = dir.path()}).out);
    const auto got = results_in(log);
    // Two separate runs over the same folder are compared. That works because validated_sarif
    // writes its log to another folder, so the second run finds the same files as the first.
    EXPECT_EQ(got, results_expected_from(lines));
    // Every code a file on disk can show; the rest need a failing disk, a spent budget or raw LZMA.
    for (const Json& rule : log["runs"][0]["tool"]["driver"]["rules"]) {
        // Goes by the rules the log itself lists. A new rule therefore needs either a file in
        // write_every_reason or a place in the set below, or this test fails.
        const std::string id = rule["id"];
        static const std::set<std::string> unreachable = {"dangerous-extension", "raw-lzma-payload", "budget-spent",
                                                          "open-failed",         "read-error",       "check-failed",
                                                          "layer-too-large",     "file-unavailable"};
        if (unreachable.contains(id)) continue;
        EXPECT_TRUE(got.contains(id)) << id << " has no result";
    }
}

TEST(Sarif, OfAFolderWithHostileNamesPassesTheValidator) {
    const TempDir dir;
    write_hostile_names(dir);
    // With -r, because one of the hostile names lies in a subfolder.
    const Json log = validated_sarif({"folder", ".", "-r"}, dir.path());
    const auto lines = json_lines(run_kestrix({"folder", ".", "-r", "--format", "jsonl"}, {.cwd = dir.path()}).out);
    EXPECT_EQ(results_in(log), results_expected_from(lines));
}

TEST(Sarif, OfTheExamplesPassesTheValidatorAndNamesTheFolderAsTheBase) {
#ifdef _WIN32
    GTEST_SKIP() << "the examples lie on the Linux side";
#endif
    const fs::path source(KESTRIX_SOURCE_DIR);
    const Json log = validated_sarif({"folder", "examples", "-r"}, source);
    const auto lines = json_lines(run_kestrix({"folder", "examples", "-r", "--format", "jsonl"}, {.cwd = source}).out);
    EXPECT_EQ(results_in(log), results_expected_from(lines));
    const std::string base = log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"];
    EXPECT_TRUE(base.starts_with("file:///")) << base;
    // The closing slash matters: without it, a relative URI resolved against the base would
    // replace "examples" instead of being added after it.
    EXPECT_TRUE(base.ends_with("/examples/")) << base;
}

// Rows show paths with the system's separator.
std::string shown(std::string path) {
#ifdef _WIN32
    std::ranges::replace(path, '/', '\\');
#endif
    return path;
}

// A list names files relative to where it was made; the rows show them as listed.
struct ListedFolder {
    TempDir dir;
    ListedFolder() {
        dir.write("a.xktc", zip_with("../evil.dll"));
        dir.write("sub/b.xktc", zip_with("readme.txt"));
        dir.write("sub/p.ktl", "");
        // Not in the list used below, yet it gets a row: sub/p.ktl is listed, and a project file
        // is checked together with its [kt-data] folder.
        dir.write("sub/[kt-data] p/x.xktc", zip_with("readme.txt"));
        // Neither listed nor part of the project, so a row for it would mean that the folder was
        // searched.
        dir.write("other.xktc", zip_with("readme.txt"));
    }
};

TEST(FilesFrom, ChecksJustTheListedFilesInTheirOrder) {
    const ListedFolder f;
    // The labels begin two blanks after the longest name: sub/[kt-data] p/x.xktc has 22
    // characters, so they start at column 24, counted from 0. The rows keep the order of the list,
    // with the project's file after its project.
    const std::string want_text = shown("sub/b.xktc              Security check passed\n"
                                        "a.xktc                  Potential risk detected\n"
                                        "missing.xktc            Check not possible\n"
                                        "sub/p.ktl               Check not required\n"
                                        "sub/[kt-data] p/x.xktc  Security check passed\n");
    // Holds the oddities a list may have: an empty line, which is skipped, a CRLF line end, whose
    // CR is not part of the name, and a last line without a line end.
    const std::string list = "sub/b.xktc\n\na.xktc\r\nmissing.xktc\nsub/p.ktl";
    f.dir.write("list.txt", list);
    for (const auto& [args, in] : std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>>{
             {{"files-from", "-"}, list},
             {{"files-from", "list.txt"}, std::nullopt},
         }) {
        SCOPED_TRACE(args.back());
        const auto run = run_kestrix(args, {.cwd = f.dir.path(), .in = in});
        EXPECT_EQ(run.out, want_text);
        EXPECT_EQ(run.err, "kestrix: 5 files: 2 security check passed, 1 potential risk detected, 1 check not "
                           "required, 1 check not possible\n");
        // missing.xktc alone would give 3, but a detected risk comes first among the statuses and
        // decides the exit code.
        EXPECT_EQ(run.exit_code, 1);
    }
}

TEST(FilesFrom, TakesNulSeparatedNamesThatHoldLineBreaks) {
    const ListedFolder f;
#ifndef _WIN32
    f.dir.write("new\nline.xktc", zip_with("readme.txt"));
#endif
    // The lengths are given because a string made from a plain literal ends at its first NUL:
    // "a.xktc" and its NUL make 7 characters. The lone NUL is an empty name and is skipped, and
    // the last name needs no NUL after it.
    const std::string list = std::string("a.xktc\0", 7) + std::string("\0", 1) +
#ifndef _WIN32
                             std::string("new\nline.xktc\0", 14) +
#endif
                             "sub/b.xktc";
    const auto run = run_kestrix({"files-from", "--null", "-", "--format", "jsonl"}, {.cwd = f.dir.path(), .in = list});
    const auto lines = json_lines(run.out);
    std::vector<std::string> files;
    // Leaves out the summary line, which stands for no file.
    for (const Json& line : lines)
        if (line["type"] == "file") files.push_back(line["file"]);
#ifndef _WIN32
    EXPECT_EQ(files, (std::vector<std::string>{"a.xktc", "new\nline.xktc", "sub/b.xktc"}));
#else
    EXPECT_EQ(files, (std::vector<std::string>{"a.xktc", "sub\\b.xktc"}));
#endif
    EXPECT_EQ(run.exit_code, 1);
}

TEST(FilesFrom, NeverChecksAShorterNameThanTheLineHolds) {
    const ListedFolder f;
    // The system would read the name only up to the NUL, and check a.xktc in its place.
    const auto run = run_kestrix({"files-from", "-", "-f", "jsonl"},
                                 {.cwd = f.dir.path(), .in = std::string("a.xktc\0.bak\n", 12)});
    const auto lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // The length 11 is 6 for a.xktc, 1 for the NUL and 4 for .bak: the name is reported whole,
    // including what follows the NUL.
    EXPECT_EQ(lines[0]["file"], std::string("a.xktc\0.bak", 11));
    EXPECT_EQ(lines[0]["status"], "check_not_possible");
    // The folder does hold a.xktc, which has a finding and would give 1. Code 3 shows that it was
    // not checked in place of the listed name.
    EXPECT_EQ(run.exit_code, 3);
}

TEST(FilesFrom, AnEmptyListChecksNothingAndAMissingListIsNotFound) {
    const TempDir dir;
    // An empty string gives the program an input that ends at once. A list without names ends like
    // a folder without matching files, with the same message and exit code.
    const auto empty = run_kestrix({"files-from", "-0", "-"}, {.cwd = dir.path(), .in = std::string()});
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "kestrix: no NORLITH files found in the folder\n");
    EXPECT_EQ(empty.exit_code, 4);
    const auto missing = run_kestrix({"files-from", "no-list.txt"}, {.cwd = dir.path()});
    // A missing list ends the run with this message alone, while a missing file named in a list
    // gets its own row.
    EXPECT_EQ(missing.err, "kestrix: Path not found or not readable: no-list.txt\n");
    EXPECT_EQ(missing.exit_code, 3);
    dir.make_dir("folder");
    // On Linux a folder can be opened like a file and fails only when it is read, so an opened
    // list is not yet a readable one.
    const auto folder = run_kestrix({"files-from", "folder"}, {.cwd = dir.path()});
    EXPECT_EQ(folder.err, "kestrix: Path not found or not readable: folder\n") << "a folder is no list";
    EXPECT_EQ(folder.exit_code, 3);
}

TEST(FilesFrom, ChecksWhatGitListsAndGivesSarifPathsFromTheWorkingFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "git runs on the Linux side";
#else
    if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no git here";
    const ListedFolder f;
    const std::string repo = f.dir.path().string();
    const std::string git = "git -C '" + repo + "' ";
    // git lists just the two added files, separated by NUL; other.xktc stays out because it was
    // not added. The quotes around *.xktc leave the pattern to git, which also matches it inside
    // sub. The list is written beside the repository, under a name taken from the temporary folder
    // so that parallel runs don't share it.
    ASSERT_EQ(std::system((git + "init -q && " + git + "add a.xktc sub/b.xktc && " + git + "ls-files -z '*.xktc' > '" +
                           repo + "/../listed-" + f.dir.path().filename().string() + "'")
                              .c_str()),
              0);
    const fs::path listed = f.dir.path().parent_path() / ("listed-" + f.dir.path().filename().string());
    const auto list = read_file(listed).value_or("");
    // The list lies outside the temporary folder, so it is removed by hand, and before the checks
    // that could end the test early.
    fs::remove(listed);
    const auto run = run_kestrix({"files-from", "-", "--null", "--format", "jsonl"}, {.cwd = f.dir.path(), .in = list});
    const auto lines = json_lines(run.out);
    // Two files and the summary, whose count of files is checked below.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0]["file"], "a.xktc");
    EXPECT_EQ(lines[1]["file"], "sub/b.xktc");
    EXPECT_EQ(lines[2]["files"], 2);
    const TempDir out;
    const auto sarif = run_kestrix({"files-from", "-", "-0", "-f", "sarif", "-o", (out.path() / "log.sarif").string()},
                                   {.cwd = f.dir.path(), .in = list});
    EXPECT_EQ(sarif.exit_code, 1);
    const auto log = report::parse_json(read_file(out.path() / "log.sarif").value_or(""));
    ASSERT_TRUE(log);
    // The base is the folder the program ran in, not that of a list, since this list came from
    // stdin. canonical resolves links in the path of the temporary folder, as the log's URI does.
    EXPECT_EQ((*log)["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"],
              "file://" + fs::canonical(f.dir.path()).string() + "/");
    // The first result belongs to a.xktc because it has the finding; sub/b.xktc passes and has
    // none. The path is relative to the base checked above.
    EXPECT_EQ((*log)["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "a.xktc");
#endif
}

}  // namespace
}  // namespace kestrix::testing
