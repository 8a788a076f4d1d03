// Calls run as tasks of their own and settle in the order their handlers finish;
// every started call is answered exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/command_table.hpp"
#include "startup/startup.hpp"
#include "support.hpp"

namespace cdm::test {
namespace {

using namespace std::chrono_literals;

bridge::CommandCall make_call(const bridge::CommandRegistry& registry, std::string name, std::uint32_t id) {
    bridge::CommandCall call;
    call.name = std::move(name);
    call.payload = std::string(R"({"value":"v"})");
    call.success_id = id;
    call.error_id = id + 1;
    call.key = std::string(registry.key().text());
    call.origin = os::host_origins().page;
    return call;
}

// A slow call started first and a fast one started second: the fast one settles
// first, the slow handler finishing only once the fast call has been answered (or
// after ten seconds, when the pool could not run both at once).
struct HandlerOrder {
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> both;
    std::promise<void> fast_answered;
    std::shared_future<void> fast_done = fast_answered.get_future().share();
    std::atomic<bool> slow_saw_fast_first{false};

    void add_slow_command(bridge::CommandRegistry& registry) {
        registry.add_typed<std::string>("slow", {{"value", bridge::ArgType::text}},
                                        [this](const bridge::Args&) -> std::expected<std::string, std::string> {
                                            slow_saw_fast_first = fast_done.wait_for(10s) == std::future_status::ready;
                                            return std::string("slow");
                                        });
    }

    void run(bridge::CommandRegistry& registry, bridge::CommandCall fast, const std::string& fast_json) {
        auto sink = [&](bridge::CommandAnswer a) {
            std::lock_guard lock(mutex);
            order.push_back(a.json);
            if (a.json == fast_json) fast_answered.set_value();
            if (order.size() == 2) both.set_value();
        };
        EXPECT_EQ(registry.dispatch(make_call(registry, "slow", 10), sink), bridge::DispatchResult::started);
        EXPECT_EQ(registry.dispatch(std::move(fast), sink), bridge::DispatchResult::started);
        ASSERT_EQ(both.get_future().wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(slow_saw_fast_first);
        EXPECT_EQ(order, (std::vector<std::string>{fast_json, R"("slow")"}));
    }
};

// On a pool of two of the test's own, with a fast command of the test's own.
TEST(BridgeConcurrency, OverlappingCallsSettleInHandlerOrder) {
    HandlerOrder calls;  // declared before the pool, so the workers are joined before it goes
    auto pool = std::make_shared<bridge::WorkerPool>(2);
    bridge::CommandRegistry registry(bridge::OriginPolicy::of(os::host_origins()), pool);
    calls.add_slow_command(registry);
    registry.add_typed<std::string>(
        "fast", {{"value", bridge::ArgType::text}},
        [](const bridge::Args&) -> std::expected<std::string, std::string> { return std::string("fast"); });
    calls.run(registry, make_call(registry, "fast", 20), R"("fast")");
}

// On the pool the application builds at start-up, the fast call being the real search.
TEST(BridgeConcurrency, TheApplicationsPoolSettlesASearchBeforeASlowCallStartedFirst) {
    HandlerOrder calls;
    startup::HostBuilder builder = startup::create_host_builder(os::host_origins());
    calls.add_slow_command(*builder.registry);
    bridge::CommandCall search = make_call(*builder.registry, "query_cdm_matrix", 20);
    search.payload = std::string(R"({"query":"GST mismatch"})");
    calls.run(*builder.registry, std::move(search),
              R"("Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index")");
}

TEST(BridgeConcurrency, ManyCallsFromSeveralThreadsAreEachAnsweredOnce) {
    constexpr std::uint32_t calls_per_thread = 200;
    constexpr std::uint32_t threads = 4;
    std::mutex mutex;
    std::vector<int> answers(threads * calls_per_thread * 2 + 2, 0);
    std::atomic<std::uint32_t> pending{threads * calls_per_thread};
    std::promise<void> all;
    AppRegistry app;  // after the state its sinks use: its pool is joined first
    auto sink = [&](bridge::CommandAnswer a) {
        {
            std::lock_guard lock(mutex);
            ++answers.at(a.id);
        }
        if (--pending == 0) all.set_value();
    };
    std::vector<std::thread> senders;
    for (std::uint32_t t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < calls_per_thread; ++i) {
                const std::uint32_t n = t * calls_per_thread + i;
                bridge::CommandCall call;
                // A mix of started, refused, not-found and argument failures.
                static const char* const names[] = {"query_cdm_matrix", "plugin:x", "nope", "ingest_documents_folder"};
                call.name = names[n % 4];
                call.payload = std::string(R"({"query":"q"})");
                call.success_id = 2 * n;
                call.error_id = 2 * n + 1;
                call.key = std::string(app.registry.key().text());
                call.origin = os::host_origins().page;
                app.registry.dispatch(std::move(call), sink);
            }
        });
    }
    for (auto& s : senders) s.join();
    ASSERT_EQ(all.get_future().wait_for(30s), std::future_status::ready);
    std::this_thread::sleep_for(50ms);  // room for a (wrong) second answer to arrive
    std::lock_guard lock(mutex);
    for (std::uint32_t n = 0; n < threads * calls_per_thread; ++n) {
        const bool should_succeed = n % 4 == 0;
        EXPECT_EQ(answers[2 * n], should_succeed ? 1 : 0) << n;
        EXPECT_EQ(answers[2 * n + 1], should_succeed ? 0 : 1) << n;
    }
}

// Folder listings that never return (a network mount that stopped answering) hold
// only the ingestion's own lane: on the application's pool, searches are answered
// and the page is served while more runs are stuck than there are shared workers.
TEST(BridgeConcurrency, StuckListingsNeverHoldUpSearchesOrThePage) {
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool released = false;
    commands::IngestionSeams seams;
    seams.before_listing = [&](std::string_view) {
        std::unique_lock lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    std::promise<void> all_runs;
    std::atomic<std::size_t> runs_answered{0};
    constexpr std::size_t stuck_runs = startup::worker_threads + 2;
    auto pool = std::make_shared<bridge::WorkerPool>(startup::worker_threads);
    bridge::CommandRegistry registry(bridge::OriginPolicy::of(os::host_origins()), pool);
    commands::register_all(registry, seams);
    auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    // Whatever fails below, the listings come back before the pools go (they wait for
    // their tasks).
    struct ReleaseAtEnd {
        decltype(release)& run;
        ~ReleaseAtEnd() { run(); }
    } release_at_end{release};

    for (std::size_t i = 0; i < stuck_runs; ++i) {
        bridge::CommandCall run =
            make_call(registry, "ingest_documents_folder", static_cast<std::uint32_t>(100 + 2 * i));
        run.payload = std::string(R"({"folderPath":"/"})");
        registry.dispatch(std::move(run), [&](bridge::CommandAnswer) {
            if (++runs_answered == stuck_runs) all_runs.set_value();
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return inside >= static_cast<int>(commands::listing_threads); });
        std::this_thread::sleep_for(100ms);  // any further run that could start, starts
        ASSERT_EQ(inside, static_cast<int>(commands::listing_threads)) << "the lane's workers are all in a listing";
    }

    std::promise<bridge::CommandAnswer> search_answer;
    bridge::CommandCall search = make_call(registry, "query_cdm_matrix", 20);
    search.payload = std::string(R"({"query":"while stuck"})");
    EXPECT_EQ(
        registry.dispatch(std::move(search), [&](bridge::CommandAnswer a) { search_answer.set_value(std::move(a)); }),
        bridge::DispatchResult::started);
    std::promise<void> page_served;
    pool->post([&] { page_served.set_value(); });  // as a page request is served
    auto searched = search_answer.get_future();
    const bool search_in_time = searched.wait_for(10s) == std::future_status::ready;
    const bool page_in_time = page_served.get_future().wait_for(10s) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(inside, static_cast<int>(commands::listing_threads)) << "the other runs wait on the lane";
    }
    release();
    ASSERT_TRUE(search_in_time) << "a search waited behind stuck listings";
    EXPECT_TRUE(page_in_time) << "the page waited behind stuck listings";
    EXPECT_EQ(searched.get().json,
              R"("Sub-millisecond match found for 'while stuck': 0.04ms via In-Memory Inverted Index")");
    // Once the listings come back, every run is answered.
    EXPECT_EQ(all_runs.get_future().wait_for(30s), std::future_status::ready);
}

TEST(WorkerPool, RunsQueuedTasksBeforeItEndsAndSurvivesThrowingTasks) {
    std::atomic<int> ran{0};
    ::testing::internal::CaptureStderr();
    {
        bridge::WorkerPool pool(2);
        pool.post([] { throw std::runtime_error("boom"); });
        for (int i = 0; i < 100; ++i)
            pool.post([&ran] {
                std::this_thread::sleep_for(100us);
                ++ran;
            });
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.load(), 100);
    EXPECT_NE(err.find("boom"), std::string::npos);
}

}  // namespace
}  // namespace cdm::test
