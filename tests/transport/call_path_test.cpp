// The one road of a call through the host: a call read off the message channel (as
// the Windows shell gets it) or off a request (as the Linux shell does) reaches the
// registry, and its answer comes back shaped on the answering thread and delivered on
// the UI thread, once; a dropped call delivers nothing.
#include "transport/call_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"
#include "transport/wire_format.hpp"

namespace cdm::test {
namespace {

using namespace std::chrono_literals;

// A UI thread of the test's own: the dispatcher's wake-ups are counted, and drain()
// runs on this thread when the test pumps it.
struct TestUi {
    std::atomic<int> wakes{0};
    transport::UiDispatcher ui{[this] { ++wakes; }};
    // Pumps until `done` or a bound.
    template <class Done>
    void pump_until(Done done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            ui.drain();
            std::this_thread::sleep_for(5ms);
        }
        ui.drain();
    }
};

std::u16string message(const std::string& ascii_line, std::u16string payload) {
    std::u16string m(ascii_line.begin(), ascii_line.end());
    m += u'\n';
    m += payload;
    return m;
}

// The UI thread's queue: one wake-up per batch, tasks in order, a task posted by a task
// waits for the next batch (with a wake-up of its own), and a task that drains again
// (as a nested loop does) runs only what was posted after its own batch was taken.
TEST(UiDispatcher, RunsEachBatchInOrderOnceWithOneWakeUp) {
    int wakes = 0;
    transport::UiDispatcher ui([&] { ++wakes; });
    std::vector<int> ran;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        wakes = 0;
        ran.clear();
        for (int i = 0; i < 100; ++i) ui.post([&ran, i] { ran.push_back(i); });
        ui.post([&] {
            ran.push_back(100);
            ui.post([&ran] { ran.push_back(102); });
            ui.post([&ran] { ran.push_back(103); });
            ui.drain();  // runs 102 and 103 now, not this batch again
            ran.push_back(101);
            ui.post([&ran] { ran.push_back(104); });
        });
        EXPECT_EQ(wakes, 1);
        ui.drain();
        EXPECT_EQ(wakes, 3);  // the posts from inside the batch woke the loop twice
        ui.drain();
        ui.drain();  // nothing left
        std::vector<int> expected;
        for (int i = 0; i < 100; ++i) expected.push_back(i);
        expected.insert(expected.end(), {100, 102, 103, 101, 104});
        EXPECT_EQ(ran, expected);
    }
}

TEST(CallPath, MessagesAreAnsweredOnTheUiThreadOnceEachWithTheirOwnAnswer) {
    AppRegistry app;
    TestUi ui;
    const std::string key(app.registry.key().text());
    const std::string page = os::host_origins().page;
    struct Case {
        std::u16string message;
        std::string origin;
        std::string expected;  // the answer's message; empty: none (dropped)
    };
    const std::vector<Case> cases = {
        {message("json 1 2 query_cdm_matrix " + key, u"{\"query\":\"GST \u20b9 \u6587\u66f8\"}"), page,
         "1 \"Sub-millisecond match found for 'GST \u20b9 \u6587\u66f8': 0.04ms via In-Memory Inverted Index\""},
        {message("json 3 4 query_cdm_matrix " + key, u"{\"query\":\"x\"}"), "http://127.0.0.1:8080",
         "4 \"Command query_cdm_matrix not allowed by ACL\""},
        {message("json 5 6 query_cdm_matrix " + key, u"{\"query\":\"x\"}"), "",
         "6 \"Command query_cdm_matrix not allowed by ACL\""},
        {message("bytes 7 8 query_cdm_matrix " + key, std::u16string(u"\u0000\u00ff\n", 3)), page,
         "8 \"invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix expected a value for key "
         "query but the IPC call used a bytes payload\""},
        {message("json 9 10 no_such " + key, u"{}"), page, "10 \"Command no_such not found\""},
        {message("json 11 12 query_cdm_matrix wrongwrongwrongwrong", u"{\"query\":\"x\"}"), page, ""},
        // Not the bridge script's: no line, or a bytes payload beyond one byte per character.
        {u"{\"query\":\"x\"}", page, ""},
        {message("bytes 13 14 query_cdm_matrix " + key, u"\u0100"), page, ""},
    };
    std::vector<std::string> delivered;
    std::vector<bool> shaped_off_ui;
    const auto ui_thread = std::this_thread::get_id();
    int expected_answers = 0;
    for (const auto& c : cases) {
        if (!c.expected.empty()) ++expected_answers;
        const auto result = transport::carry_call(
            app.registry, ui.ui, transport::call_from_message(c.message, c.origin),
            [](bridge::CommandAnswer answer) { return transport::answer_message(answer); },
            [&, ui_thread](std::string text) {
                EXPECT_EQ(std::this_thread::get_id(), ui_thread);
                delivered.push_back(std::move(text));
            });
        EXPECT_EQ(result == bridge::DispatchResult::dropped, c.expected.empty()) << c.expected;
    }
    // Nothing is delivered inside dispatch, not even a refusal: only when the UI thread runs.
    EXPECT_TRUE(delivered.empty());
    ui.pump_until([&] { return static_cast<int>(delivered.size()) >= expected_answers; });
    std::this_thread::sleep_for(100ms);
    ui.ui.drain();
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (!c.expected.empty()) expected.push_back(c.expected);
    std::sort(delivered.begin(), delivered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(delivered, expected);
}

TEST(CallPath, RequestsAreAnsweredWithTheirReplyOnTheUiThreadAndADroppedOneWithNone) {
    AppRegistry app;
    TestUi ui;
    const std::string key(app.registry.key().text());
    const std::string page = os::host_origins().page;
    const auto body = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        std::string body;
        std::string origin;
        bool dropped;
        std::string reply;  // status and body
    };
    const std::vector<Case> cases = {
        {"json 1 2 query_cdm_matrix " + key + "\n{\"query\":\"x\"}", page, false,
         "200 1 \"Sub-millisecond match found for 'x': 0.04ms via In-Memory Inverted Index\""},
        {"json 3 4 query_cdm_matrix " + key + "\n{\"query\":\"x\"}", "null", false,
         "200 4 \"Command query_cdm_matrix not allowed by ACL\""},
        {"json 5 6 query_cdm_matrix wrongwrongwrongwrong\n{}", page, true, ""},
        {"", page, true, ""},
    };
    std::vector<std::string> delivered;
    std::size_t expected = 0;
    const auto ui_thread = std::this_thread::get_id();
    for (const auto& c : cases) {
        if (!c.dropped) ++expected;
        const std::string origin = c.origin;
        const auto result = transport::carry_call(
            app.registry, ui.ui, transport::call_from_request(body(c.body), c.origin),
            [origin](bridge::CommandAnswer answer) { return transport::answer_reply(answer, origin); },
            [&, ui_thread](base::Reply reply) {
                EXPECT_EQ(std::this_thread::get_id(), ui_thread);
                delivered.push_back(std::to_string(reply.status) + " " +
                                    std::string(reply.body.begin(), reply.body.end()));
            });
        EXPECT_EQ(result == bridge::DispatchResult::dropped, c.dropped) << c.body;
    }
    ui.pump_until([&] { return delivered.size() >= expected; });
    std::this_thread::sleep_for(100ms);
    ui.ui.drain();
    std::vector<std::string> want;
    for (const auto& c : cases)
        if (!c.dropped) want.push_back(c.reply);
    std::sort(delivered.begin(), delivered.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(delivered, want);
}

TEST(CallPath, ManyCallsAtOnceEachSettleOnceUnderTheirOwnId) {
    AppRegistry app;
    TestUi ui;
    const std::string key(app.registry.key().text());
    constexpr std::uint32_t calls = 500;
    std::vector<int> answers(2 * calls + 2, 0);
    std::uint32_t received = 0;
    for (std::uint32_t i = 1; i <= calls; ++i) {
        const std::string q = "q" + std::to_string(i);
        transport::carry_call(
            app.registry, ui.ui,
            transport::call_from_message(
                message("json " + std::to_string(2 * i) + " " + std::to_string(2 * i + 1) + " query_cdm_matrix " + key,
                        std::u16string(u"{\"query\":\"") + std::u16string(q.begin(), q.end()) + u"\"}"),
                os::host_origins().page),
            [](bridge::CommandAnswer answer) { return answer; },
            [&](bridge::CommandAnswer answer) {
                ++received;
                ASSERT_LT(answer.id, answers.size());
                ++answers[answer.id];
                EXPECT_TRUE(answer.success);
                EXPECT_EQ(answer.json, "\"Sub-millisecond match found for 'q" + std::to_string(answer.id / 2) +
                                           "': 0.04ms via In-Memory Inverted Index\"");
            });
    }
    ui.pump_until([&] { return received >= calls; });
    std::this_thread::sleep_for(100ms);
    ui.ui.drain();
    for (std::uint32_t i = 1; i <= calls; ++i) {
        EXPECT_EQ(answers[2 * i], 1) << i;
        EXPECT_EQ(answers[2 * i + 1], 0) << i;
    }
}

}  // namespace
}  // namespace cdm::test
