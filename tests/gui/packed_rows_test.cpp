// Rows packed for the page: the table of texts, one record per row with the name's length in
// UTF-16 units, and the rows with findings whole.
#include "gui/packed_rows.h"
#include "gui/progress.h"
#include "report/json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrix::gui {
namespace {

using report::Json;
using report::ResultRow;
using report::Status;

// Adds rows to PackedRows and reads back what it sends: a shared table of texts, the records
// joined in one string, and the rows with findings. A record holds the text index of the status,
// that of the type, the size, the units shared with the previous name, the length of the rest, and
// the rest. members() gives object members without braces, so they are wrapped here before
// parsing. The last test drives the packing through a ProgressSink, which hands the records over
// beside the JSON.
Json members_of(const PackedRows& rows) { return Json::parse("{" + rows.members() + "}"); }

// The length stands before the name, so a name may hold commas and the next record needs no
// separator: "b,1" is read as 3 units, not cut at its comma.
TEST(PackedRows, WritesARecordPerRowWithTheNamesLengthInUtf16Units) {
    struct Case {
        std::string_view name;
        ResultRow row;
        std::string want;  // the record after a first row "0,1,1,0,1,a"
        Json texts;        // statuses and types, once each, in the order they came
    };
    // The table when the second row brings no new text. A new one goes at the end, so "unreadable"
    // gets index 2.
    const Json two = Json::parse(R"(["ok","XKTC"])");
    const Case cases[] = {
        {"a plain row", {.status = Status::ok, .file = "b,1", .file_type = "XKTC", .size_bytes = 12}, "0,1,12,0,3,b,1", two},
        {"no size", {.status = Status::unreadable, .file = "c", .file_type = "XKTC", .size_bytes = {}}, "2,1,,0,1,c", Json::parse(R"(["ok","XKTC","unreadable"])")},
        {"a new type", {.status = Status::ok, .file = "d.ktl", .file_type = "KTL", .size_bytes = 0}, "0,2,0,0,5,d.ktl", Json::parse(R"(["ok","XKTC","KTL"])")},
        {"two bytes a unit", {.status = Status::ok, .file = "\xc3\xa9", .file_type = "XKTC", .size_bytes = 1}, "0,1,1,0,1,\xc3\xa9", two},
        {"three bytes a unit", {.status = Status::ok, .file = "\xe6\x97\xa5", .file_type = "XKTC", .size_bytes = 1},
         "0,1,1,0,1,\xe6\x97\xa5", two},
        {"a surrogate pair", {.status = Status::ok, .file = "\xf0\x9f\x98\x80", .file_type = "XKTC", .size_bytes = 1},
         "0,1,1,0,2,\xf0\x9f\x98\x80", two},
        {"invalid UTF-8 becomes U+FFFD", {.status = Status::ok, .file = "x\xff", .file_type = "XKTC", .size_bytes = 1},
         "0,1,1,0,2,x\xef\xbf\xbd", two},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackedRows rows;
        // Takes text indexes 0 and 1. No second name begins with "a", so the shared count stays 0
        // in these cases.
        rows.add(ResultRow{.status = Status::ok, .file = "a", .file_type = "XKTC", .size_bytes = 1});
        rows.add(c.row);
        const Json got = members_of(rows);
        EXPECT_EQ(got["packed"], "0,1,1,0,1,a" + c.want);
        EXPECT_EQ(got["texts"], c.texts);
        EXPECT_EQ(got["findings"], Json::array());
        EXPECT_EQ(rows.size(), 2u);
    }
}

// "sub/dir/a" is 9 units, which leaves the 6 of "2.xktc". In the case of units against bytes, 1
// for the first character, 1 for the slash and 2 for the surrogate pair make 4, though they take 8
// bytes.
TEST(PackedRows, SendsWhatANameSharesWithThePreviousNameAsACountOfUnits) {
    struct Case {
        std::string_view name;
        std::string previous;
        std::string file;
        std::string want;  // the second record
    };
    const Case cases[] = {
        {"a folder repeated", "sub/dir/a1.xktc", "sub/dir/a2.xktc", "0,1,1,9,6,2.xktc"},
        {"a name that is the previous one and more", "ab", "abc", "0,1,1,2,1,c"},
        {"a name that is the start of the previous one", "abc", "ab", "0,1,1,2,0,"},
        {"nothing alike", "x/a", "y/a", "0,1,1,0,3,y/a"},
        // \xc3\xa9 and \xc3\xa8 share their first byte, not their scalar.
        {"a scalar alike in its first byte only", "d/\xc3\xa9", "d/\xc3\xa8", "0,1,1,2,1,\xc3\xa8"},
        {"units, not bytes, before the rest", "\xe6\x97\xa5/\xf0\x9f\x98\x80" "a", "\xe6\x97\xa5/\xf0\x9f\x98\x80" "b", "0,1,1,4,1,b"},
        {"invalid UTF-8 compared as the page gets it", "x\xff" "1", "x\xfe" "2", "0,1,1,2,1,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackedRows rows;
        rows.add(ResultRow{.status = Status::ok, .file = c.previous, .file_type = "XKTC", .size_bytes = 1});
        rows.add(ResultRow{.status = Status::ok, .file = c.file, .file_type = "XKTC", .size_bytes = 1});
        const std::string packed = members_of(rows)["packed"];
        // Only the end is compared, as the first record changes with the previous name of the
        // case.
        EXPECT_TRUE(packed.ends_with(c.want)) << packed;
    }
}

TEST(PackedRows, SendsTheRowsWithFindingsWholeByTheirIndexAndStartsAfreshWhenCleared) {
    PackedRows rows;
    const ResultRow risky{.status = Status::suspicious, .file = "evil.xktc", .file_type = "XKTC", .size_bytes = 3,
                          .details = {{.location = "x", .code = "name-traversal", .sentence = "Out."}}};
    rows.add(ResultRow{.status = Status::ok, .file = "a", .file_type = "XKTC", .size_bytes = 1});
    rows.add(risky);
    Json got = members_of(rows);
    ASSERT_EQ(got["findings"].size(), 1u);
    EXPECT_EQ(got["findings"][0][0], 1);
    EXPECT_EQ(got["findings"][0][1], report::to_json(risky));

    // Adding the same row again shows that the previous name is forgotten too: if it were kept,
    // all 9 units would count as shared and the rest would be empty.
    rows.clear();
    EXPECT_EQ(rows.size(), 0u);
    rows.add(risky);
    got = members_of(rows);
    EXPECT_EQ(got["texts"], Json::parse(R"(["suspicious","XKTC"])"));
    EXPECT_EQ(got["packed"], "0,1,3,0,9,evil.xktc");
    EXPECT_EQ(got["findings"][0][0], 0);
}

// The clock stands still, so no interval passes: the first row goes out for being first, the
// second for being the last of 2. Each batch repeats its texts, so its indexes can be read without
// the batch before.
TEST(ProgressSink, PacksTheRowsOfEachBatchWithTheirRecordsApart) {
    std::vector<std::pair<Json, std::string>> sent;
    ProgressSink sink([] { return std::chrono::steady_clock::time_point{}; },
                      [&sent](std::string payload, std::string records) {
                          sent.emplace_back(Json::parse(payload), std::move(records));
                      });
    sink.on_row(1, 2, ResultRow{.status = Status::ok, .file = "a\"", .file_type = "XKTC", .size_bytes = 1});
    sink.on_row(2, 2, ResultRow{.status = Status::ok, .file = "b", .file_type = "XKTC", .size_bytes = 2});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, "0,1,1,0,2,a\"") << "the records as they are, not as JSON";
    EXPECT_EQ(sent[1].first, Json::parse(R"({"done":2,"total":2,"texts":["ok","XKTC"],"findings":[]})"));
    EXPECT_EQ(sent[1].second, "0,1,2,0,1,b");
    EXPECT_EQ(sink.sent(), 2u);
}

}  // namespace
}  // namespace kestrix::gui
