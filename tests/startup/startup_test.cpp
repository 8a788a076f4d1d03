// The start-up sequence without a window system: its order, its thread, and the
// exact text and status of every fatal error.
#include "startup/startup.hpp"

#include <gtest/gtest.h>

#include "os/origins.hpp"
#include "os/thread.hpp"
#include "thread_facts.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cdm::startup {
namespace {

// Collects what start() writes to its error stream.
class ErrorStream {
public:
    // The temporary file has no lasting name and is removed when closed, so the destructor's
    // fclose() is all the cleanup a test needs.
    ErrorStream() : file_(std::tmpfile()) {}
    ~ErrorStream() { std::fclose(file_); }
    std::FILE* get() { return file_; }
    // Returns everything written since construction, not just what is new: the flush pushes
    // buffered output into the file and ends the writing phase, which the C library requires
    // before reading the same stream, then the rewind starts from the first byte.
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    std::FILE* file_;
};

// Stands in for the window system. It logs its two steps into the same vector that
// recording_recipe() uses, so one list shows the order across shell and recipe. Tests set the
// results before start() to choose success or failure; the log is only pointed to and must outlive
// the shell.
struct FakeShell : Shell {
    std::vector<std::string>* log;
    // A default-constructed expected<void> holds success, so a test has to assign an unexpected
    // value to make this step fail.
    std::expected<void, std::string> loop_result{};
    std::expected<int, std::string> run_result{0};
    // Kept so that a test can still inspect the core after start() has returned; it stays null
    // when run() was not reached.
    std::shared_ptr<HostCore> core;

    explicit FakeShell(std::vector<std::string>* l) : log(l) {}
    base::Origins origins() const override { return base::localhost_http_origins(); }
    std::expected<void, std::string> create_event_loop() override {
        log->push_back("event loop");
        return loop_result;
    }
    std::expected<int, std::string> run(std::shared_ptr<HostCore> c) override {
        log->push_back("run");
        core = std::move(c);
        return run_result;
    }
};

// A recipe whose steps record their order; the context is the real one.
Recipe recording_recipe(std::vector<std::string>& log, test::ThreadFacts& facts) {
    // The steps capture the log and the facts by reference, so both must outlive every use of the
    // returned recipe.
    Recipe recipe;
    recipe.create_builder = [&log](const base::Origins& origins) {
        log.push_back("builder");
        return create_host_builder(origins);
    };
    recipe.build_context = [&log, &facts]() -> std::expected<config::AppContext, std::string> {
        log.push_back("context");
        // Read inside the step, because the facts are those of whichever thread is calling; taken
        // in the test body they would describe the test's own thread.
        facts = test::current_thread_facts(context_thread_name);
        return config::build_app_context();
    };
    return recipe;
}

// A single run checks four things: the order from the shared log, that the context step left the
// calling thread, its stack of 8 * 1024 * 1024 = 8388608 bytes, and a silent error stream. The
// expected name has 15 characters, the longest a Linux thread name can be, so a longer one would
// not fit there.
TEST(Startup, RunsTheStepsInOrderAndBuildsTheContextOnItsOwnEightMebibyteThread) {
    std::vector<std::string> log;
    test::ThreadFacts facts;
    FakeShell shell(&log);
    ErrorStream err;
    EXPECT_EQ(start(shell, err.get(), recording_recipe(log, facts)), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"builder", "context", "event loop", "run"}));
    EXPECT_NE(facts.id, std::this_thread::get_id());
    EXPECT_EQ(facts.stack, 8u * 1024u * 1024u);
    EXPECT_EQ(facts.name, "cdm-app-context");
    EXPECT_EQ(err.text(), "");
}

TEST(Startup, TheCoreHandedToTheShellHoldsTheContextTheCommandsAndTheShellsOrigins) {
    std::vector<std::string> log;
    test::ThreadFacts facts;
    FakeShell shell(&log);
    ErrorStream err;
    // ASSERT rather than EXPECT: the lines below dereference the core, which is set only once
    // run() has been called.
    ASSERT_EQ(start(shell, err.get(), recording_recipe(log, facts)), 0);
    ASSERT_TRUE(shell.core);
    const HostCore& core = *shell.core;
    EXPECT_EQ(core.context.config.product_name, "Brelvanth CDM Studio");
    ASSERT_EQ(core.context.config.windows.size(), 1u);
    EXPECT_EQ(core.context.config.windows[0].label, "main");

    EXPECT_TRUE(core.context.config.inject_global_bridge);
    // The shell's origins reach the registry and the page server (and, through the
    // spine, the bridge script).
    EXPECT_EQ(core.origins, base::localhost_http_origins());
    // The path has no extension, yet the page is expected with status 200.
    const auto page = core.serve_page("http://brelvanth.localhost/index");
    EXPECT_EQ(page.status, 200);
    // Checks the last header by position, so a header appended after the origin one in
    // serve_page() makes this fail even if the origin itself is right.
    EXPECT_EQ(page.headers.back().value, "http://brelvanth.localhost");
}

// A configured content security policy goes with every reply of the page's origin:
// the page under both of its paths and a path that is not there.
TEST(Startup, AConfiguredContentSecurityPolicyGoesWithEveryReplyOfThePage) {
    // Assembles the core by hand instead of going through start(), which leaves the test free to
    // change the configuration between requests.
    auto context = config::build_app_context();
    ASSERT_TRUE(context.has_value()) << context.error();
    const base::Origins origins = base::localhost_http_origins();
    HostBuilder builder = create_host_builder(origins);
    HostCore core{std::move(*context), origins, std::move(builder.pool), std::move(builder.registry)};
    // Gives nullopt when the header is absent, which keeps "not sent" apart from "sent with an
    // empty value". The name is compared exactly, including case.
    const auto policy_of = [](const base::Reply& reply) -> std::optional<std::string> {
        for (const auto& header : reply.headers)
            if (header.name == "Content-Security-Policy") return header.value;
        return std::nullopt;
    };
    const std::vector<std::string> urls = {"http://brelvanth.localhost/", "http://brelvanth.localhost/index.html",
                                           "http://brelvanth.localhost/missing.png"};
    for (const auto& url : urls) EXPECT_EQ(policy_of(core.serve_page(url)), std::nullopt) << "the app's own: " << url;
    // Set on a core that has already served pages, so the second loop passes only if serve_page()
    // looks at the current configuration on each call; a policy remembered from construction or
    // from the first loop would fail.
    core.context.config.content_security_policy = "default-src 'self'";
    for (const auto& url : urls) {
        const base::Reply reply = core.serve_page(url);
        EXPECT_EQ(policy_of(reply), "default-src 'self'") << url << " (status " << reply.status << ")";
    }
}

TEST(Startup, TheBuilderInstallsBothCommands) {
    HostBuilder builder = create_host_builder(os::host_origins());
    struct Case {
        std::string name;
        std::string args;
        bool success;
        std::string json;
    };
    // The expected texts include their own double quotes, since a command's answer is JSON and a
    // plain message is a JSON string. The unknown name shows that such a call is still answered,
    // through the error id, rather than left waiting.
    const std::vector<Case> cases = {
        {"query_cdm_matrix", R"({"query":"GST mismatch"})", true,
         R"("Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index")"},
        {"ingest_documents_folder", R"({"folderPath":"/nonexistent/cdm-startup-test"})", false,
         R"("Specified folder does not exist: /nonexistent/cdm-startup-test")"},
        {"not_a_command", "{}", false, R"("Command not_a_command not found")"},
    };
    for (const auto& c : cases) {
        // The sink refers to this local promise and may run on another thread; the get() below
        // blocks until the answer is there, which keeps the promise alive long enough.
        std::promise<bridge::CommandAnswer> answered;
        bridge::CommandCall call;
        call.name = c.name;
        call.payload = c.args;
        // The two ids differ so that answer.id shows which of them was picked: 1 for a success, 2
        // for an error.
        call.success_id = 1;
        call.error_id = 2;
        // The key comes from the registry under test and the origin from the same host origins the
        // builder was given, so the cases differ in command and arguments only.
        call.key = std::string(builder.registry->key().text());
        call.origin = os::host_origins().page;
        builder.registry->dispatch(std::move(call), [&](bridge::CommandAnswer a) { answered.set_value(a); });
        const auto answer = answered.get_future().get();
        EXPECT_EQ(answer.success, c.success) << c.name;
        EXPECT_EQ(answer.id, c.success ? 1u : 2u) << c.name;
        EXPECT_EQ(answer.json, c.json) << c.name;
    }
}

// Every fatal path: status 101, one line on the error stream (its exact text, or its
// prefix and a description of the system's), and nothing after the failing step.
TEST(Startup, EveryFatalErrorEndsWithOneLineAndStatus101) {
    using Context = std::expected<config::AppContext, std::string>;
    const std::vector<std::string> nothing;
    const std::vector<std::string> loop_only{"event loop"};
    const std::vector<std::string> loop_and_run{"event loop", "run"};
    struct Case {
        const char* label;
        // Changes the prepared recipe or shell for one case. A case that replaces build_context
        // also drops the step that sets `built`, so context_built is false there although a
        // context step did run.
        std::function<void(Recipe&, FakeShell&)> arrange;
        std::string line;    // the whole line, or its start when `system_text`
        bool system_text;    // the line ends in the system's description
        bool context_built;  // the real context was built
        std::vector<std::string> shell_steps;
    };
    // The expected steps encode the order: a failing builder leaves the context unbuilt because it
    // comes first, a failing event loop comes after the context but before "run", and only the
    // window failure logs both shell steps. The thread case asks for 2^60 bytes, yet its message
    // still says 8MiB, so that text does not follow the requested size.
    const std::vector<Case> cases = {
        {"the context fails",
         [](Recipe& r, FakeShell&) {
             r.build_context = []() -> Context { return std::unexpected("version does not parse"); };
         },
         "creating the AppContext failed: version does not parse\n", false, false, nothing},
        {"the context throws",
         [](Recipe& r, FakeShell&) { r.build_context = []() -> Context { throw std::runtime_error("out of icons"); }; },
         "creating the AppContext failed: out of icons\n", false, false, nothing},
        {"the context thread cannot be created",
         [](Recipe& r, FakeShell&) { r.context_stack_bytes = std::size_t{1} << 60; },  // no system has that much
         "unable to create thread with 8MiB stack: ", true, false, nothing},
        {"the builder fails",
         [](Recipe& r, FakeShell&) {
             r.create_builder = [](const base::Origins&) -> HostBuilder {
                 throw std::runtime_error("no random source");
             };
         },
         "error while running Brelvanth CDM Studio application: no random source\n", false, false, nothing},
        {"the event loop cannot be created",
         [](Recipe&, FakeShell& shell) { shell.loop_result = std::unexpected("cannot open display"); },
         "error while running Brelvanth CDM Studio application: cannot open display\n", false, true, loop_only},
        {"the window cannot be created",
         [](Recipe&, FakeShell& shell) { shell.run_result = std::unexpected("could not create the web view"); },
         "Failed to setup app: could not create the web view\n", false, true, loop_and_run},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> log;
        FakeShell shell(&log);
        ErrorStream err;
        // Keeps the default create_builder, which does not write to this log; that is why the
        // expected logs list shell steps only.
        Recipe recipe;
        // Atomic because the step that sets it runs on the context thread while the test reads it
        // from its own.
        std::atomic<bool> built = false;
        recipe.build_context = [&built]() -> Context {
            built = true;
            return config::build_app_context();
        };
        // Must follow the assignment of build_context above, or the recording step would overwrite
        // the failing one the case installs.
        c.arrange(recipe, shell);
        EXPECT_EQ(start(shell, err.get(), recipe), 101);
        const std::string text = err.text();
        if (c.system_text) {
            EXPECT_TRUE(text.starts_with(c.line)) << text;
            EXPECT_TRUE(text.ends_with("\n"));
            // The first newline is also the last character, which proves there is exactly one
            // line.
            EXPECT_EQ(text.find('\n'), text.size() - 1);
            // The extra 1 is the newline. The prefix has 41 characters, so prefix and newline
            // alone make 42, and anything longer must contain some description.
            EXPECT_GT(text.size(), c.line.size() + 1) << "the system's description is missing";
        } else {
            EXPECT_EQ(text, c.line);
        }
        EXPECT_EQ(built, c.context_built);
        EXPECT_EQ(log, c.shell_steps);
    }
}

// A nonzero status from the loop is an ordinary result, not a fatal error: 3 comes back as 3 and
// nothing is written. Calling start() without a recipe also covers its default one.
TEST(Startup, TheLoopsExitStatusIsTheProcessStatus) {
    for (int status : {0, 3}) {
        std::vector<std::string> log;
        FakeShell shell(&log);
        shell.run_result = status;
        ErrorStream err;
        EXPECT_EQ(start(shell, err.get()), status);
        EXPECT_EQ(err.text(), "");
    }
}

TEST(Startup, RunOnOwnThreadWaitsForTheWork) {
    std::atomic<int> done = 0;
    auto ran = os::run_on_own_thread("cdm-test", 1024 * 1024, [&] {
        // The delay makes an early return visible: if the call did not wait for its thread, `done`
        // would still be 0 at the check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = 1;
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(done, 1);
}

TEST(Startup, PageUrlOpensTheOriginItselfForIndexHtml) {
    struct Case {
        base::Origins origins;
        std::string page;
        std::string url;
    };
    const auto scheme = base::scheme_origins();
    const auto http = base::localhost_http_origins();
    // Only "index.html" collapses to the bare origin with its slash; other names are appended,
    // folders included. "/b.html" and "other.html" both end up with a single slash after the host,
    // so a leading slash is accepted but not doubled.
    for (const auto& c : std::vector<Case>{{scheme, "index.html", "brelvanth://localhost/"},
                                           {scheme, "other.html", "brelvanth://localhost/other.html"},
                                           {scheme, "docs/a.html", "brelvanth://localhost/docs/a.html"},
                                           {scheme, "/b.html", "brelvanth://localhost/b.html"},
                                           {http, "index.html", "http://brelvanth.localhost/"},
                                           {http, "other.html", "http://brelvanth.localhost/other.html"}}) {
        config::WindowSettings settings;
        settings.page_path = c.page;
        EXPECT_EQ(page_url(settings, c.origins), c.url) << c.page;
    }
}

}  // namespace
}  // namespace cdm::startup
