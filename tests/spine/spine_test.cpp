// The spine against primitives that record what they are asked to do: the sequence,
// pages and calls carried to the UI thread, alerts, the folder field and recovery.
#include "spine/spine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/app_identity.hpp"
#include "transport/wire_format.hpp"

namespace cdm::spine {
namespace {

using namespace std::chrono_literals;

// Records every request; dialogs stay open until the test answers them.
struct Recorder final : Primitives {
    // One log for all requests, in the order they came, each as a verb and its argument. Comparing
    // the whole vector therefore also proves that nothing else was asked of the view.
    std::vector<std::string> did;
    // Same index as messages: calling open_messages[0] closes the dialog described by messages[0].
    std::vector<std::move_only_function<void()>> open_messages;
    std::vector<Message> messages;
    // Holds one question at a time; a later ask() replaces the callback. It is empty before the
    // first question and after a withdrawal.
    std::move_only_function<void(bool)> open_question;
    std::vector<Question> questions;
    // -1 means end_program() has not been called.
    int ended = -1;

    void load(const std::string& url) override { did.push_back("load " + url); }
    void restart(const std::string& url) override { did.push_back("restart " + url); }
    void run_script(const std::string& script) override { did.push_back("script " + script); }
    void show_message(const Message& message, std::move_only_function<void()> dismissed) override {
        did.push_back("message " + message.title);
        messages.push_back(message);
        // The callback is move-only, so it has to be moved into the vector. Keeping it without
        // calling it is what leaves the dialog open.
        open_messages.push_back(std::move(dismissed));
    }
    void ask(const Question& question, std::move_only_function<void(bool)> answered) override {
        did.push_back("ask " + question.first + "/" + question.second);
        questions.push_back(question);
        open_question = std::move(answered);
    }
    // Drops the callback without calling it, so a withdrawn question counts as neither answer.
    void withdraw_question() override {
        did.push_back("withdraw");
        open_question = nullptr;
    }
    // Records the status and returns, so the test process lives on to check it.
    void end_program(int status) override {
        did.push_back("end " + std::to_string(status));
        ended = status;
    }
};

class SpineTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the tests then share one core, its registry
    // and its call key.
    static void SetUpTestSuite() {
        auto context = config::build_app_context();
        // Must come before *context is moved from below. ASSERT leaves this function at once when
        // the context could not be built.
        ASSERT_TRUE(context.has_value());
        const base::Origins origins = base::scheme_origins();
        auto builder = startup::create_host_builder(origins);
        // Pool and registry are moved out of the same builder, which was given the same origins as
        // the core keeps. The builder is not used again afterwards.
        core_ = std::make_shared<startup::HostCore>(
            startup::HostCore{std::move(*context), origins, std::move(builder.pool), std::move(builder.registry)});
    }
    static void TearDownTestSuite() { core_.reset(); }

    // Each test gets its own spine, view and error stream on the shared core. at(0) throws if the
    // configuration has no window, rather than reading past the end.
    SpineTest() : err_(std::tmpfile()), spine_(core_, ui_, core_->context.config.windows.at(0), err_) {
        // The spine gets a plain pointer; the fixture owns the view. Attaching here lets every
        // test use the spine straight away.
        spine_.attach(&view_);
    }
    ~SpineTest() override { std::fclose(err_); }

    // The lines the spine wrote to its error stream.
    std::vector<std::string> lines() {
        // C requires a flush or a reposition between writing and reading one stream. The rewind
        // makes each call return all lines from the start.
        std::fflush(err_);
        std::rewind(err_);
        std::vector<std::string> out;
        char buffer[512];
        // fgets keeps the newline, which is removed below, and takes at most 511 characters at a
        // time, so a longer line would come back as several entries.
        while (std::fgets(buffer, sizeof buffer, err_)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    // Runs the UI thread's work until `done`, or fails after five seconds.
    template <class Done>
    void drain_until(Done done) {
        // A steady clock, so a change of the system time can neither shorten nor stretch the
        // limit.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            // ASSERT returns from drain_until only, not from the calling test, whose later
            // expectations still run after a timeout.
            ASSERT_LT(std::chrono::steady_clock::now(), until);
            // Queued work runs here, on the test's own thread. The short sleep leaves the workers
            // time to queue more.
            ui_.drain();
            std::this_thread::sleep_for(1ms);
        }
    }

    static inline std::shared_ptr<startup::HostCore> core_;
    std::FILE* err_;
    // Taken when the fixture is built, on the thread that runs the test and calls drain(), which
    // thus plays the UI thread.
    std::thread::id ui_thread_ = std::this_thread::get_id();
    // The callable does nothing: no event loop needs waking, as the tests call drain() themselves.
    transport::UiDispatcher ui_{[] {}};
    Recorder view_;
    // Declared last on purpose of order: members are built top down and destroyed bottom up, so
    // the dispatcher and the view exist for as long as the spine does.
    Spine spine_;
};

TEST_F(SpineTest, TheSequenceOpensTheAppsOwnOriginWithTheBridgeBeforeThePageAndThePagesColour) {
    EXPECT_EQ(spine_.page_url(), "brelvanth://localhost/");
    const auto scripts = spine_.document_scripts("(() => ({ form: 'body', send() {} }))");
    // ASSERT, because the lines below index scripts[0].
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(core_->registry->key().text()), std::string::npos) << "the call key is in the script";
    EXPECT_NE(scripts[0].find("(() => ({ form: 'body', send() {} }))"), std::string::npos) << "the platform's part";
    EXPECT_NE(scripts[0].find("\"brelvanth-ipc://localhost/\""), std::string::npos) << "the transport's endpoint";
    // No placeholder may survive in the finished script; one left over would mean that its value
    // was never put in.
    for (const char* token : {"@CALL_KEY@", "@IPC_ENDPOINT@", "@TRANSPORT@"})
        EXPECT_EQ(scripts[0].find(token), std::string::npos) << token;
    EXPECT_EQ(spine_.background_colour(), config::page_background_colour);
    spine_.open_page();
    // The full log holds just this load, so asking for the URL, scripts and colour made no request
    // of the view.
    EXPECT_EQ(view_.did, (std::vector<std::string>{"load brelvanth://localhost/"}));
}

TEST_F(SpineTest, PagesAreServedOnAWorkerAndDeliveredOnTheUiThreadOnce) {
    struct Case {
        std::string url;
        int status;
    };
    const std::vector<Case> cases = {
        {"brelvanth://localhost/", 200},
        {"brelvanth://localhost/index.html?x=1", 200},
        {"brelvanth://localhost/no/such/page", 200},  // every path serves the page
    };
    for (const auto& c : cases) {
        int delivered = 0;
        std::thread::id where;
        base::Reply got;
        // The callback writes to this iteration's locals by reference, so delivery has to happen
        // before the iteration ends; drain_until waits for it.
        spine_.carry_page(c.url, [&](base::Reply response) {
            ++delivered;
            where = std::this_thread::get_id();
            got = std::move(response);
        });
        EXPECT_EQ(delivered, 0) << "never at once, on the caller's stack";
        drain_until([&] { return delivered > 0; });
        // A further drain after the first delivery, so that a second one already queued would show
        // in the count.
        ui_.drain();
        EXPECT_EQ(delivered, 1) << c.url;
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ; only equality matters here.
        EXPECT_TRUE(where == ui_thread_) << c.url;
        EXPECT_EQ(got.status, c.status) << c.url;
        EXPECT_FALSE(got.body.empty()) << c.url;
    }
}

TEST_F(SpineTest, CallsWithTheKeyAreAnsweredOnTheUiThreadAndOnesWithoutAreDropped) {
    const std::string key(core_->registry->key().text());
    std::string answer;
    int delivered = 0;
    // The first line carries the kind, two numbers, the command and the key, separated by spaces;
    // the JSON arguments follow the newline. The answer checked below starts with the first of
    // those numbers, 11.
    const std::string body = "json 11 22 query_cdm_matrix " + key + "\n{\"query\":\"abc\"}";
    auto outcome = spine_.carry_call(
        transport::call_from_request(body, "brelvanth://localhost"),
        [](const bridge::CommandAnswer& a) { return transport::answer_message(a); },
        [&](std::string text) {
            ++delivered;
            answer = std::move(text);
        });
    // The outcome is known at once, while the answer itself comes later through the dispatcher.
    EXPECT_NE(outcome, bridge::DispatchResult::dropped);
    drain_until([&] { return delivered > 0; });
    EXPECT_TRUE(answer.starts_with("11 ")) << answer;

    // Same header but for the key, so the refusal can be put down to the key alone.
    const std::string wrong = "json 11 22 query_cdm_matrix not-the-key\n{}";
    outcome = spine_.carry_call(
        transport::call_from_request(wrong, "brelvanth://localhost"),
        [](const bridge::CommandAnswer& a) { return transport::answer_message(a); }, [&](std::string) { ++delivered; });
    EXPECT_EQ(outcome, bridge::DispatchResult::dropped);
}

TEST_F(SpineTest, AnAlertIsADialogTitledWithTheProductAndThePageWaitsUntilItCloses) {
    bool done = false;
    spine_.alert("Sub-millisecond match found", [&] { done = true; });
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].title, "Brelvanth CDM Studio");
    EXPECT_EQ(view_.messages[0].text, "Sub-millisecond match found");
    EXPECT_EQ(view_.messages[0].kind, Message::Kind::info);
    // Opening the dialog must not release the page; only the dismissal below, standing for the
    // user closing it, runs the callback.
    EXPECT_FALSE(done);
    view_.open_messages[0]();
    EXPECT_TRUE(done);
}

TEST_F(SpineTest, TheFolderFieldIsFilledByAScriptThatCarriesThePathAsText) {
    // Each path has something that could break a string literal or script: backslashes and quotes,
    // non-ASCII letters, or a line break with a closing script tag.
    const std::vector<std::string> paths = {"/home/someone/Documents", "C:\\Users\\a \"quoted\" name",
                                            "/tmp/\u00e9t\u00e9", "/tmp/line\nbreak</script>"};
    for (const auto& path : paths) {
        // Cleared for each path, so that the size check below sees this fill only.
        view_.did.clear();
        spine_.fill_folder_field(path);
        ASSERT_EQ(view_.did.size(), 1u);
        EXPECT_EQ(view_.did[0], "script " + folder_field_fill_script(path));
        const std::string& script = view_.did[0];
        EXPECT_NE(script.find("\"folderInput\""), std::string::npos);
        EXPECT_NE(script.find("InputEvent('input'"), std::string::npos);
        EXPECT_EQ(script.find('\n'), std::string::npos) << "the path is a string literal, never code";
    }
    spine_.folder_name_is_not_text();
    // Exactly one message, so none of the fills above opened a dialog either.
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].kind, Message::Kind::error);
    EXPECT_EQ(view_.messages[0].text, folder_name_not_text);
}

TEST_F(SpineTest, AnEndedViewReloadsOnceThenStopsWithTheDialogAndStatusOne) {
    // The times are passed in, so the test can place failures seconds apart without sleeping.
    const auto t0 = Spine::Clock::now();
    spine_.view_ended(t0);
    EXPECT_EQ(view_.did, (std::vector<std::string>{"restart brelvanth://localhost/"}));
    // A second failure one second after the first is too soon for another reload, so the spine
    // stops and shows the dialog instead.
    spine_.view_ended(t0 + 1s);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].text, shell::view_stopped_text);
    EXPECT_EQ(view_.messages[0].kind, Message::Kind::error);
    EXPECT_TRUE(spine_.stopped());
    EXPECT_EQ(view_.ended, -1) << "the program waits for the dialog";
    spine_.view_ended(t0 + 2s);  // nothing more once stopped
    EXPECT_EQ(view_.messages.size(), 1u);
    // Closing the dialog is what ends the program, and it passes on the exit status.
    view_.open_messages[0]();
    EXPECT_EQ(view_.ended, shell::view_stopped_exit_status);
    // Three ends but two lines: one for the reload, one for the stop, and nothing for the end that
    // came after stopping.
    EXPECT_EQ(lines(), (std::vector<std::string>{shell::view_reloaded_line, shell::view_stopped_line}));
}

TEST_F(SpineTest, AViewThatStopsAnsweringIsAskedAboutAndNeverEndsTheProgram) {
    const auto t0 = Spine::Clock::now();
    spine_.view_unresponsive(t0);
    spine_.view_unresponsive(t0 + 5s);  // asked once
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_EQ(view_.questions[0].first, shell::wait_label);
    EXPECT_EQ(view_.questions[0].second, shell::reload_label);
    EXPECT_EQ(view_.questions[0].text, shell::view_unresponsive_text);
    // false stands for the second label, Reload; true would be the first, Wait.
    view_.open_question(false);  // reload
    EXPECT_EQ(view_.did.back(), "restart brelvanth://localhost/");
    // Hangs and reloads, again and again: never an exit, never the "stopped" dialog.
    for (int i = 1; i <= 3; ++i) {
        // Reports at 10, 20 and 30 seconds. Each follows a reload chosen by the user, which closes
        // the earlier question, so each asks anew.
        spine_.view_unresponsive(t0 + i * 10s);
        ASSERT_TRUE(view_.open_question) << i;
        view_.open_question(false);
    }
    EXPECT_EQ(view_.ended, -1);
    EXPECT_TRUE(view_.messages.empty());
    // The view answers again while asked: the question goes.
    spine_.view_unresponsive(t0 + 60s);
    spine_.view_responsive();
    // The withdrawal is the last request: a view that recovers by itself is not restarted.
    EXPECT_EQ(view_.did.back(), "withdraw");
    // A process that ends while the question is open: the question goes, the page reloads.
    spine_.view_unresponsive(t0 + 70s);
    // The reloads the user chose do not count as failures, so this is the first one and leads to a
    // restart, not to the stop dialog.
    spine_.view_ended(t0 + 71s);
    // The last three requests, in order: the question is withdrawn before the page is restarted.
    const std::vector<std::string> tail(view_.did.end() - 3, view_.did.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ask Wait/Reload", "withdraw", "restart brelvanth://localhost/"}));
}

TEST_F(SpineTest, TheAppsAddressesAreItsOwnInAnyCaseAndNothingElseIs) {
    EXPECT_TRUE(spine_.is_app_address("brelvanth://localhost/index.html"));
    EXPECT_TRUE(spine_.is_app_address("BRELVANTH://LOCALHOST/"));
    // The host must match as a whole; a mere prefix test would accept this address.
    EXPECT_FALSE(spine_.is_app_address("brelvanth://localhost.evil/"));
    EXPECT_FALSE(spine_.is_app_address("https://example.com/"));
    EXPECT_TRUE(spine_.may_navigate("https://example.com/", shell::NavigationCause::page));
    // The same address as above with another cause: the page may leave the app's origin, a history
    // step may not.
    EXPECT_FALSE(spine_.may_navigate("https://example.com/", shell::NavigationCause::history_step));
    EXPECT_TRUE(spine_.may_navigate("Brelvanth://localhost/", shell::NavigationCause::history_step));
}

}  // namespace
}  // namespace cdm::spine

namespace cdm::spine {
namespace {

// Where settings say two things at once or leave one open, the plan decides once for
// both platforms.
TEST(WindowPlanRules, SettingsThatMeetAreSettledOnce) {
    struct Case {
        const char* name;
        // Plain function pointers suffice because the lambdas capture nothing. flip changes the
        // settings before planning and holds judges the resulting plan.
        void (*flip)(config::WindowSettings&);
        bool (*holds)(const WindowPlan&);
    };
    const Case cases[] = {
        {"the application's: centred, all buttons, focused, no developer tools, throttled",
         [](config::WindowSettings&) {},
         [](const WindowPlan& p) {
             // Also fixes that the application's settings give neither a minimum nor a maximum
             // size, which the size case below builds on.
             return p.placement == WindowPlan::Placement::centred && p.resizable && p.maximizable && p.closable &&
                    p.focus_at_start && !p.devtools && p.background_throttling && !p.min_inner && !p.max_inner;
         }},
        {"fullscreen wins over maximized", [](config::WindowSettings& s) { s.fullscreen = s.maximized = true; },
         [](const WindowPlan& p) { return p.state == WindowPlan::State::fullscreen; }},
        {"a window that cannot be resized is not maximized",
         [](config::WindowSettings& s) {
             s.resizable = false;
             s.maximized = true;
         },
         [](const WindowPlan& p) { return !p.maximizable && p.state == WindowPlan::State::normal; }},
        {"on top wins over at the bottom",
         [](config::WindowSettings& s) { s.always_on_top = s.always_on_bottom = true; },
         [](const WindowPlan& p) { return p.stacking == WindowPlan::Stacking::above; }},
        {"a hidden window takes no focus", [](config::WindowSettings& s) { s.visible = false; },
         [](const WindowPlan& p) { return !p.focus_at_start; }},
        {"an unfocusable window takes no focus", [](config::WindowSettings& s) { s.focusable = false; },
         [](const WindowPlan& p) { return !p.focus_at_start && !p.focusable; }},
        {"a position counts only when not centred",
         [](config::WindowSettings& s) {
             // Only the position is set; the settings still ask for centring, so the position is
             // ignored.
             s.position = shell::Position{10, 20};
         },
         [](const WindowPlan& p) { return p.placement == WindowPlan::Placement::centred; }},
        {"a maximum below the minimum is raised to it",
         [](config::WindowSettings& s) {
             // A minimum width of 500 against a maximum of 300 gives 500 for both. The heights are
             // left unset, so the plan fills in 0 as the minimum and unlimited_length as the
             // maximum.
             s.min_width = 500;
             s.max_width = 300;
         },
         [](const WindowPlan& p) {
             // Both optionals are tested before they are dereferenced, so a missing limit fails
             // the case instead of being undefined behaviour.
             return p.min_inner && p.max_inner && p.max_inner->width == 500 && p.min_inner->height == 0 &&
                    p.max_inner->height == unlimited_length;
         }},
        {"a private window keeps no data folder",
         [](config::WindowSettings& s) {
             s.private_browsing = true;
             s.data_folder = "/somewhere";
         },
         [](const WindowPlan& p) { return p.private_browsing && !p.data_folder; }},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so one flip cannot leak into the next.
        config::WindowSettings settings = config::main_window_settings();
        c.flip(settings);
        EXPECT_TRUE(c.holds(plan_window(settings))) << c.name;
    }
}

}  // namespace
}  // namespace cdm::spine
