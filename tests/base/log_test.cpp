/*
 * Checks when log lines are delivered and to whom: nowhere while no sink is installed, in order to
 * a capturing one, and complete when several threads write at once. A test::CapturedLog turns
 * logging on for its own lifetime, so its scope decides what the tests see. Page resolution serves
 * as a real source of log lines, since a fallback writes one.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "page/page_resolver.hpp"
#include "test_support.hpp"

namespace cdm::config {
namespace {

using Line = test::CapturedLog::Line;

TEST(Log, WritesNothingWithoutASink) {
    // A sink left installed by another test would make the empty-output checks below meaningless,
    // so the test stops here.
    ASSERT_FALSE(log::enabled());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (auto level : {log::Level::trace, log::Level::debug, log::Level::info, log::Level::warn, log::Level::error})
        log::write(level, "nobody listens");
    page::resolve_page("brelvanth://localhost/a/b", page::embedded_assets(), "brelvanth://localhost");
    page::resolve_page("brelvanth://localhost/", page::AssetMap{},
                       "brelvanth://localhost");  // fallbacks and the failure
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Log, SinkReceivesEveryLevelUntilRemoved) {
    {
        test::CapturedLog captured;
        EXPECT_TRUE(log::enabled());
        log::trace("t");
        log::debug("d");
        log::info("i");
        log::warn("w");
        log::error("e");
        const std::vector<Line> expected = {{log::Level::trace, "t"},
                                            {log::Level::debug, "d"},
                                            {log::Level::info, "i"},
                                            {log::Level::warn, "w"},
                                            {log::Level::error, "e"}};
        EXPECT_EQ(captured.lines(), expected);
    }
    // Must stand outside the inner block, because the captured log's destructor is what turns
    // logging off.
    EXPECT_FALSE(log::enabled());
}

TEST(Log, SinkIsCalledFromManyThreads) {
    test::CapturedLog captured;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                page::resolve_page("brelvanth://localhost/index", page::embedded_assets(), "brelvanth://localhost");
        });
    for (auto& t : threads) t.join();
    const auto lines = captured.lines();
    // Four threads times 100 calls, one fallback line per call.
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& l : lines)
        EXPECT_EQ(l, (Line{log::Level::debug, "Asset `index` not found; fallback to index.html"}));
}

}  // namespace
}  // namespace cdm::config
