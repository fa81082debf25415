// The command bridge without a window: argument shapes, `version`, the dialogs, the export
// and show-in-folder, JSON in and JSON out.
#include "fake_desktop.h"
#include "gui/commands.h"
#include "gui/program_name.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using report::Json;
using testing::FakeDesktop;
using testing::TempDir;

Services no_scan(std::string separator = ",") {
    // scan stays empty, so these services fit commands that run no check, and scan messages that
    // are refused while their arguments are read. The lambda keeps its own copy of the separator,
    // because it outlives this call.
    return Services{.scan = {}, .list_separator = [separator] { return separator; }};
}

// One command bridge with its fake desktop. The desktop is shared: Commands works on it, while the
// test sets its answers and reads what was asked of it. It has to be declared before commands,
// since members are built in that order and the constructor passes it on. The destructor calls
// finish() while both members still exist.
struct Bridge {
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    Commands commands;

    explicit Bridge(Services services = no_scan()) : commands(desktop, std::move(services)) {}
    ~Bridge() { desktop->finish(); }
    CommandResult call(std::string_view message) { return desktop->call(commands, message); }
};

TEST(Bridge, RejectsMessagesAndArgumentsOfTheWrongShape) {
    struct Case {
        std::string_view message;
        std::string_view want;
    };
    // The cases go from the outside in: valid JSON, an object, a known command, an object of
    // arguments, then each argument. Rows are counted from 1 in messages, so the second one is
    // "row 2", and a status must match in case: "ok" passes and "OK" does not. An empty list of
    // rows is valid, which is why that case gets as far as the missing "start".
    const Case cases[] = {
        {"not json", "The command message is not valid JSON"},
        {"[1,2]", "The command message must be an object"},
        {R"({"args":{}})", "The command message names no command"},
        {R"({"cmd":7})", "The command message names no command"},
        {R"({"cmd":"format_disk"})", "Unknown command: \"format_disk\""},
        {R"({"cmd":"scan","args":[]})", "Command \"scan\": the arguments must be an object"},
        {R"({"cmd":"scan"})", "Command \"scan\": missing argument \"req\""},
        {R"({"cmd":"scan","args":{"req":"D:/Data"}})",
         "Command \"scan\": invalid argument \"req\": the request must be an object"},
        {R"({"cmd":"scan","args":{"req":{"mode":"folder","include":"","exclude":"","recursive":true}}})",
         "Command \"scan\": invalid argument \"req\": missing \"path\""},
        {R"({"cmd":"scan","args":{"req":{"mode":"folder","path":"x","include":"","exclude":"","recursive":"yes"}}})",
         "Command \"scan\": invalid argument \"req\": \"recursive\" must be a boolean"},
        {R"({"cmd":"pick_folder","args":{}})", "Command \"pick_folder\": missing argument \"start\""},
        {R"({"cmd":"pick_file","args":{"start":null}})",
         "Command \"pick_file\": invalid argument \"start\": must be a string"},
        {R"({"cmd":"export_csv","args":{"rows":{},"start":""}})",
         "Command \"export_csv\": invalid argument \"rows\": must be an array of rows"},
        {R"({"cmd":"export_csv","args":{"rows":[{"status":"ok","file":"a","file_type":""},{"status":"OK","file":"b","file_type":""}],"start":""}})",
         "Command \"export_csv\": invalid argument \"rows\": row 2: unknown status \"OK\""},
        {R"({"cmd":"export_csv","args":{"rows":[]}})", "Command \"export_csv\": missing argument \"start\""},
        {R"({"cmd":"show_in_folder","args":{"req":{"mode":"file","path":"x","include":"","exclude":"","recursive":false}}})",
         "Command \"show_in_folder\": missing argument \"file\""},
    };
    Bridge bridge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(bridge.call(c.message), std::unexpected(std::string(c.want)));
    }
    // Nothing of that reached the desktop, and the bridge still answers.
    EXPECT_TRUE(bridge.desktop->dialog_starts.empty());
    EXPECT_EQ(bridge.call(R"({"cmd":"version"})"), Json("2026-12-08"));
}

TEST(Bridge, RefusesHostileNestingBeforeAnyReaderSeesIt) {
    // 300,000 open brackets would exhaust the stack of a reader that calls itself once per level.
    const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
    Bridge bridge;
    // The nested value stands where a mode or a status is expected. The answer must be about the
    // nesting, not about a wrong type, which shows that the depth is tested before the arguments
    // are read.
    for (const std::string& message :
         {R"({"cmd":"scan","args":{"req":{"mode":)" + deep + R"(,"path":"a","include":"","exclude":"","recursive":false}}})",
          R"({"cmd":"export_csv","args":{"start":"","rows":[{"status":)" + deep + R"(,"file":"a","file_type":""}]}})"}) {
        EXPECT_EQ(bridge.call(message), std::unexpected(std::string("The command message is nested too deeply")));
    }
    // Brackets inside texts are no nesting.
    EXPECT_EQ(bridge.call(R"({"cmd":"pick_folder","args":{"start":")" + deep + R"("}})"), Json(nullptr));
}

TEST(Bridge, TakesCommandsWithoutArgumentsInEveryForm) {
    Bridge bridge;
    // Absent, null and empty arguments are equal, and unknown ones are ignored instead of refused.
    for (std::string_view message : {R"({"cmd":"version"})", R"({"cmd":"version","args":null})",
                                     R"({"cmd":"version","args":{}})", R"({"cmd":"version","args":{"x":1}})"}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(bridge.call(message), Json("2026-12-08"));
    }
}

TEST(Bridge, NamesTheProgramAsTheServicesSayOrAsItRuns) {
    Services named = no_scan();
    named.program_name = [] { return std::string("/opt/kestrix guard/kestrix"); };
    // The temporary Bridge lives until the end of the full expression, so its destructor runs
    // after the answer was compared.
    EXPECT_EQ(Bridge(std::move(named)).call(R"({"cmd":"program"})"), Json("/opt/kestrix guard/kestrix"));
    // Without program_name in the services, the answer falls back to the name of the running
    // program, here the test itself.
    EXPECT_EQ(Bridge().call(R"({"cmd":"program"})"), Json(running_program_name()));
}

TEST(Bridge, WrapsAnswersInAnEnvelopeOfValidText) {
    EXPECT_EQ(reply_text(Json("2026-12-08")), R"({"ok":"2026-12-08"})");
    EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":null})");
    // A lone FF byte can come from a file name. It is replaced by U+FFFD, as JSON text has to be
    // valid UTF-8.
    EXPECT_EQ(reply_text(std::unexpected(std::string("Not found: a\xFF"))), "{\"error\":\"Not found: a\xEF\xBF\xBD\"}");
}

TEST(Bridge, PicksFromTheStartFolderAndAnswersNullWhenCancelled) {
    TempDir dir;
    const fs::path data = dir.make_dir("Data");
    const fs::path project = dir.write("Data/housing.ktl", "");
    Bridge bridge;
    // Blanks and quotes around the path must be stripped before it is used. dump() adds the JSON
    // quotes and escapes the inner ones, so the result can be put into the message as it is.
    const std::string start = Json(" \"" + project.string() + "\" ").dump();

    bridge.desktop->path_answer = project;
    EXPECT_EQ(bridge.call(R"({"cmd":"pick_file","args":{"start":)" + start + "}}"), Json(project.string()));
    bridge.desktop->path_answer = std::nullopt;
    EXPECT_EQ(bridge.call(R"({"cmd":"pick_folder","args":{"start":)" + start + "}}"), Json(nullptr));
    EXPECT_EQ(bridge.call(R"({"cmd":"pick_folder","args":{"start":""}})"), Json(nullptr));
    // The start names a file, so both dialogs open in its folder, Data. The empty start of the
    // last call gives no folder at all.
    EXPECT_EQ(bridge.desktop->dialog_starts,
              (std::vector<std::optional<fs::path>>{data, data, std::nullopt}));
}

// The bridge carries text: the page gets U+FFFD for the byte, and that text stands for the
// very folder picked, not for its look-alike.
TEST(Bridge, KnowsAPickedNameThatIsNotUtf8ByTheTextThePageGot) {
    TempDir dir;
    const fs::path picked = dir.make_dir("raw\xFF");
    // Both names turn into the same text, "raw" and U+FFFD. With both on disk, the text alone
    // cannot tell them apart; the bridge has to remember which one was picked.
    dir.make_dir("raw\xFE");
    Bridge bridge;
    bridge.desktop->path_answer = picked;
    const std::string text = dir.path().string() + "/raw\xEF\xBF\xBD";
    EXPECT_EQ(bridge.call(R"({"cmd":"pick_folder","args":{"start":""}})"), Json(text));
    bridge.desktop->path_answer = std::nullopt;
    EXPECT_EQ(bridge.call(R"({"cmd":"pick_file","args":{"start":)" + Json(text).dump() + "}}"), Json(nullptr));
    // The second dialog must start in the folder with the FF byte, although the page sent back
    // just the replaced text.
    EXPECT_EQ(bridge.desktop->dialog_starts.back(), std::optional<fs::path>(picked));
}

// The first name begins with "=", and the second row has no size_bytes, which is allowed.
constexpr std::string_view export_rows =
    R"([{"status":"suspicious","file":"=x.xktc","file_type":"XKTC","size_bytes":5},{"status":"ok","file":"b.ktl","file_type":"KTL"}])";

std::string export_message(std::string_view start) {
    // The rows are JSON already and go in as they are; start is plain text and needs dump() for
    // its quotes and escapes.
    return R"({"cmd":"export_csv","args":{"rows":)" + std::string(export_rows) + R"(,"start":)" +
           Json(std::string(start)).dump() + "}}";
}

TEST(Bridge, ExportsWithTheUsersListSeparator) {
    TempDir dir;
    Bridge bridge(no_scan(";"));
    const fs::path target = dir.path() / "kestrix-report.csv";
    bridge.desktop->save_answer = target;
    EXPECT_EQ(bridge.call(export_message(dir.path().string())), Json(target.string()));
    // The separator comes from the services. A row without a size ends in an empty field, so its
    // line closes with ";". The page's "suspicious" and "ok" are written as
    // potential_risk_detected and security_check_passed, and the name that begins with "=" gets an
    // apostrophe in front.
    EXPECT_EQ(testing::read_file(target), "\xEF\xBB\xBF"
                                          "status;file;type;size_bytes\n"
                                          "potential_risk_detected;'=x.xktc;XKTC;5\n"
                                          "security_check_passed;b.ktl;KTL;\n");
    EXPECT_EQ(bridge.desktop->dialog_starts, (std::vector<std::optional<fs::path>>{dir.path()}));
}

TEST(Bridge, ExportsAHugeListFromThePage) {
    TempDir dir;
    Bridge bridge;
    const fs::path target = dir.path() / "big.csv";
    bridge.desktop->save_answer = target;
    Json rows = Json::array();
    // Row i has the name "f" + i and the size i, so the last line, "f19999,,19999", shows that the
    // list arrived to its end. The two commas enclose the empty type.
    for (int i = 0; i < 20'000; ++i)
        rows.push_back(Json{{"status", "ok"}, {"file", "f" + std::to_string(i)}, {"file_type", ""}, {"size_bytes", i}});
    const std::string message = Json{{"cmd", "export_csv"}, {"args", {{"rows", rows}, {"start", ""}}}}.dump();
    EXPECT_EQ(bridge.call(message), Json(target.string()));
    const auto written = testing::read_file(target);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->ends_with("security_check_passed,f19999,,19999\n"));
}

TEST(Bridge, ExportAnswersNullOrTheErrorOfTheDialogOrTheFile) {
    TempDir dir;
    // The folder "gone" is not created, so opening the file fails; the export does not make
    // missing folders.
    const fs::path unwritable = dir.path() / "gone" / "r.csv";
    struct Case {
        std::string_view name;
        std::expected<std::optional<fs::path>, std::string> dialog;
        CommandResult want;
    };
    // A cancelled dialog is no error and gives null. The dialog's own error is passed on word for
    // word, whereas a failure to write gets "Cannot save" and the path in front.
    const Case cases[] = {
        {"cancelled", std::optional<fs::path>{}, Json(nullptr)},
        {"no local file", std::unexpected(std::string("The chosen place is not a local file: sftp://h/r.csv")),
         std::unexpected(std::string("The chosen place is not a local file: sftp://h/r.csv"))},
        {"cannot be created", std::optional<fs::path>{unwritable},
         std::unexpected("Cannot save " + unwritable.string() + ": No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bridge bridge;
        bridge.desktop->save_answer = c.dialog;
        EXPECT_EQ(bridge.call(export_message("")), c.want);
    }
}

TEST(Bridge, ShowsTheRowsFileOrSaysWhyNot) {
    TempDir dir;
    const fs::path data = dir.make_dir("Data");
    const fs::path scan = dir.write("Data/[kt-data] housing/scan1.xktc", "");
    dir.write("Data/housing.ktl", "");
    // The request names a project file, so the files of its rows are relative to the folder that
    // holds it, Data. The same request serves all three calls below.
    const std::string req =
        R"({"mode":"file","path":)" + Json((data / "housing.ktl").string()).dump() +
        R"(,"include":"","exclude":"","recursive":false})";
    const auto message = [&](std::string_view file) {
        return R"({"cmd":"show_in_folder","args":{"req":)" + req + R"(,"file":)" + Json(std::string(file)).dump() +
               "}}";
    };

    Bridge bridge;
    EXPECT_EQ(bridge.call(message("[kt-data] housing/scan1.xktc")), Json(nullptr));
    EXPECT_EQ(bridge.desktop->shown, std::vector<fs::path>{scan});

    // This file does not exist, so the bridge answers by itself and does not ask the desktop.
    EXPECT_EQ(bridge.call(message("deleted.xktc")),
              std::unexpected("Not found: " + (data / "deleted.xktc").string()));

    bridge.desktop->show_answer = std::unexpected(std::string("no file manager"));
    EXPECT_EQ(bridge.call(message("housing.ktl")),
              std::unexpected("Cannot show " + (data / "housing.ktl").string() + ": no file manager"));
    // Two entries: the first file and housing.ktl, whose showing failed afterwards. The missing
    // file in between left none.
    EXPECT_EQ(bridge.desktop->shown.size(), 2u);
}

}  // namespace
}  // namespace kestrix::gui
