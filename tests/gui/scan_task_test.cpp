// The window's check over the real scan driver, which checks on every processor the program may use.
#include "gui/progress.h"
#include "gui/scan_task.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace kestrix::gui {
namespace {

using testing::TempDir;
using testing::ZipBuilder;

// Checks 300 small files with the real driver and compares the rows in the events, one after
// another, with those of the result. The result is itself compared with a separate run_checks call
// over a newly collected list, so both order and content must agree. The sink's clock is faked to
// make several events certain to be due.
TEST(ScanTask, SendsTheRowsOfTheRealDriverInListOrderWithRisingCounts) {
    const TempDir dir;
    const std::string ok = ZipBuilder{}.add("a.xml", std::string(5000, 'x'), ZipBuilder::deflate).build_string();
    const std::string risk = ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    for (int i = 0; i < 150; ++i) {
        // Ordinary, risky and unreadable-as-zip contents are mixed, so that rows in the wrong
        // order would show: 21 of the 150 f files are risky, from f3 to f143.
        dir.write("f" + std::to_string(i) + ".xktc", i % 7 == 3 ? risk : ok);
        dir.write("g" + std::to_string(i) + ".xktc", "no zip");
    }
    const report::Request request{.mode = report::Mode::folder,
                                  .path = dir.path().string(),
                                  .include = "*.*",
                                  .exclude = "",
                                  .recursive = false};

    // Every call a moment later, so that the 100 ms batching cuts the list into several events.
    std::chrono::steady_clock::time_point now{};
    std::vector<report::Json> events;
    // Fifteen reads add up to 105 ms and pass the interval. The clock and the events have no lock,
    // so this relies on the sink's calls not overlapping.
    ProgressSink sink([&] { return now += std::chrono::milliseconds(7); },
                      [&](std::string payload) { events.push_back(report::Json::parse(payload)); });
    const std::atomic<bool> cancel{false};
    const auto result = run_scan_task(request, cancel, real_scan_driver(), sink);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows.size(), 300u);

    const ScanDriver driver = real_scan_driver();
    auto list = driver.collect(request, cancel);
    ASSERT_TRUE(list);
    const auto one_by_one = scan::run_checks(*list, nullptr, cancel);
    EXPECT_EQ(result->rows, one_by_one.rows);

    // More than a first and a last event, so at least one was sent because of the interval.
    ASSERT_GT(events.size(), 2u);
    std::size_t sent = 0;
    std::size_t last_done = 0;
    for (const auto& e : events) {
        for (const auto& row : e["rows"]) {
            ASSERT_LT(sent, result->rows.size());
            EXPECT_EQ(row, report::to_json(result->rows[sent]));
            ++sent;
        }
        EXPECT_EQ(e["done"].get<std::size_t>(), sent) << "done counts the rows sent so far";
        // Fails on an event without rows.
        EXPECT_GT(sent, last_done);
        last_done = sent;
        EXPECT_EQ(e["total"], 300);
    }
    EXPECT_EQ(sent, 300u);
}

}  // namespace
}  // namespace kestrix::gui
