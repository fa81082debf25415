/*
 * Checks the rules around a result's status and the JSON forms of rows and requests. The status
 * tests cover the exit code of a run and the fixed texts; the JSON tests write a value, read it
 * back and compare, then feed in malformed variants. In those, the text must first parse as JSON,
 * so that a refusal can come only from the reader of the row or request.
 */
#include "report/json.h"
#include "report/row.h"
#include "report/status.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrix::report {
namespace {

// The rows differ in status alone, as the exit code is to depend on nothing else.
std::vector<ResultRow> rows_of(std::initializer_list<Status> statuses) {
    std::vector<ResultRow> rows;
    for (Status s : statuses) rows.push_back(ResultRow{s, "f.xktc", "XKTC", 1});
    return rows;
}

TEST(ExitCode, FollowsTheWorstStatusOfTheRun) {
    struct Case {
        std::string_view name;
        std::vector<ResultRow> rows;
        int want;
    };
    // The size of the number is not the rank: suspicious gives 1 and wins over unreadable, which
    // gives 3. Files that are not supported leave the code at 0, but a run without rows gives 4.
    const Case cases[] = {
        {"no rows", {}, 4},
        {"unreadable and suspicious", rows_of({Status::unreadable, Status::suspicious}), 1},
        {"unreadable among ok", rows_of({Status::ok, Status::unreadable, Status::ok}), 3},
        {"only not supported", rows_of({Status::not_supported, Status::not_supported}), 0},
        {"only ok", rows_of({Status::ok}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exit_code_for(c.rows), c.want);
    }
}

TEST(FileType, IsTheUpperCasedExtensionOfTheLastComponent) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"archive.tar.xktc", "XKTC"}, {"README", ""},          {".ktl", ""},
        {"name.", ""},                {"..", ""},              {"sub/a.xktt", "XKTT"},
        {"sub.dir/README", ""},       {".hidden.ktl", "KTL"},  {"stra\xC3\x9F" "e.x\xC3\x9F", "XSS"},
    };
    for (const auto& [file, want] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(file_type_of(file), want);
    }
}

TEST(StatusTable, HoldsTheFixedTexts) {
    EXPECT_EQ(info(Status::suspicious).label, "Potential risk detected");
    EXPECT_EQ(info(Status::unreadable).csv_code, "check_not_possible");
    EXPECT_EQ(info(Status::not_supported).summary_word, "check not required");
    EXPECT_EQ(info(Status::ok).meaning, "No known vulnerabilities were found");
    EXPECT_EQ(severity_order.front(), Status::suspicious);
}

TEST(StatusJson, AcceptsOnlyTheFourExactNames) {
    // Walking the table makes a newly added status take part in the round trip by itself.
    for (const auto& row : status_table) {
        auto back = status_from_json(to_json(row.status));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, row.status);
    }
    // Near misses in case or spacing are refused, and so are values that are not strings.
    for (const Json& bad : {Json("OK"), Json("Ok"), Json(""), Json(0), Json(nullptr), Json("ok ")}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(status_from_json(bad));
    }
}

TEST(RowJson, WritesKeysInOrderAndNullForAMissingSize) {
    const ResultRow row{Status::unreadable, "sub/a.xktc", "XKTC", std::nullopt};
    EXPECT_EQ(to_json(row).dump(),
              R"({"status":"unreadable","file":"sub/a.xktc","file_type":"XKTC","size_bytes":null})");
    // This is the greatest 64-bit unsigned value, 2^64 - 1. It comes back intact only if the size
    // never passes through a signed integer or a double, which has just 53 bits of precision.
    const ResultRow sized{Status::ok, "a", "", 18446744073709551615ull};
    auto back = row_from_json(to_json(sized));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sized);
}

TEST(RowJson, ReadsARowWithoutSizeAndRejectsWrongShapes) {
    // Key order and unknown keys do not matter, and a missing size is read as no size.
    auto parsed = parse_json(R"({"file":"a.xktc","status":"ok","file_type":"XKTC","extra":1})");
    ASSERT_TRUE(parsed);
    auto row = row_from_json(*parsed);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->size_bytes);

    // In turn: a status in the wrong case, no file, a file that is a number, a size that is
    // negative, fractional or a string, and an array in place of the object.
    const std::string_view bad[] = {
        R"({"status":"OK","file":"a","file_type":""})",
        R"({"status":"ok","file_type":""})",
        R"({"status":"ok","file":1,"file_type":""})",
        R"({"status":"ok","file":"a","file_type":"","size_bytes":-1})",
        R"({"status":"ok","file":"a","file_type":"","size_bytes":1.5})",
        R"({"status":"ok","file":"a","file_type":"","size_bytes":"12"})",
        R"([1,2])",
    };
    for (auto text : bad) {
        SCOPED_TRACE(text);
        auto value = parse_json(text);
        ASSERT_TRUE(value);
        EXPECT_FALSE(row_from_json(*value));
    }
}

TEST(RequestJson, RequiresAllFiveKeysWithTheirTypes) {
    const Request want{Mode::folder, "/data", "*.xktc", "tmp", true};
    auto back = request_from_json(to_json(want));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, want);

    // Unlike the size of a row, no key may be left out here, and null does not pass for an empty
    // string.
    const std::string_view bad[] = {
        R"({"path":"a","include":"","exclude":"","recursive":false})",
        R"({"mode":"Folder","path":"a","include":"","exclude":"","recursive":false})",
        R"({"mode":"file","path":"a","include":"","exclude":""})",
        R"({"mode":"file","path":"a","include":null,"exclude":"","recursive":false})",
        R"({"mode":"file","path":"a","include":"","exclude":"","recursive":"yes"})",
        R"({"mode":"file","path":7,"include":"","exclude":"","recursive":false})",
        R"("file")",
    };
    for (auto text : bad) {
        SCOPED_TRACE(text);
        auto value = parse_json(text);
        ASSERT_TRUE(value);
        auto request = request_from_json(*value);
        ASSERT_FALSE(request);
        // The refusal must come with a text that says why.
        EXPECT_FALSE(request.error().empty());
    }
    EXPECT_FALSE(parse_json("{not json"));
}

TEST(ParseJson, RefusesValuesNestedDeeperThanItsLimit) {
    // A depth of 2 gives [[]], which is valid JSON at any depth, so only the limit can cause a
    // refusal.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json(nested(max_json_depth)));
    // The deep value sits inside an object with a further key after it, so the limit must also
    // hold away from the top level and the error must outlast the rest of the text.
    auto deep = parse_json(R"({"rows":)" + nested(max_json_depth + 1) + R"(,"more":1})");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "JSON nested too deeply");
}

}  // namespace
}  // namespace kestrix::report
