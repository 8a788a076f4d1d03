// Helpers shared by the bridge tests: a registry with the application's commands,
// a call that waits for its answer, and throw-away folders on disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/app_identity.hpp"
#include "bridge/command_registry.hpp"
#include "commands/command_table.hpp"
#include "os/origins.hpp"

namespace cdm::test {

struct Outcome {
    bridge::DispatchResult result;
    std::optional<bridge::CommandAnswer> answer;  // empty when none came
    bool answered_before_return = false;          // the sink ran inside dispatch()
    bool answered_on_calling_thread = false;      // the sink ran on the thread that called dispatch()
};

inline constexpr std::uint32_t success_id = 0x11111111;
inline constexpr std::uint32_t error_id = 0x22222222;

// Dispatches one call and waits (bounded) for its answer; `after_dispatch` runs as
// soon as dispatch() has returned and its early answer has been looked for.
inline Outcome send(bridge::CommandRegistry& registry, std::string name, bridge::Payload payload,
                    std::string origin = os::host_origins().page, std::optional<std::string> key = std::nullopt,
                    const std::function<void()>& after_dispatch = {}) {
    auto promise = std::make_shared<std::promise<bridge::CommandAnswer>>();
    auto future = promise->get_future();
    auto sink_thread = std::make_shared<std::thread::id>();
    bridge::CommandCall call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    call.success_id = success_id;
    call.error_id = error_id;
    call.key = key ? *key : std::string(registry.key().text());
    call.origin = std::move(origin);
    Outcome out;
    out.result = registry.dispatch(std::move(call), [promise, sink_thread](bridge::CommandAnswer a) {
        *sink_thread = std::this_thread::get_id();
        promise->set_value(std::move(a));
    });
    out.answered_before_return = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (after_dispatch) after_dispatch();
    const auto wait = out.result == bridge::DispatchResult::dropped ? std::chrono::milliseconds(200)
                                                                    : std::chrono::milliseconds(10000);
    if (future.wait_for(wait) == std::future_status::ready) {
        out.answer = future.get();
        out.answered_on_calling_thread = *sink_thread == std::this_thread::get_id();
    }
    return out;
}

// Sends one call while each of the `threads` workers of the registry's `pool` is
// held busy until dispatch() has returned: a call answered before then was decoded
// and run on the calling thread.
inline Outcome send_with_workers_held(bridge::CommandRegistry& registry, bridge::WorkerPool& pool, std::size_t threads,
                                      std::string name, bridge::Payload payload,
                                      std::string origin = os::host_origins().page) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    for (std::size_t i = 0; i < threads; ++i) pool.post([released] { released.wait(); });
    return send(registry, std::move(name), std::move(payload), std::move(origin), std::nullopt,
                [&release] { release.set_value(); });
}

// The application's registry on a pool of the test's own, which the ingestion runs
// on too (so holding the pool's workers holds every command), its ingestion reading
// the clock and the listing through `seams`.
struct AppRegistry {
    static constexpr std::size_t threads = 2;
    explicit AppRegistry(commands::IngestionSeams seams = {})
        : pool(std::make_shared<bridge::WorkerPool>(threads)),
          registry(bridge::OriginPolicy::of(os::host_origins()), pool) {
        commands::register_all(registry, std::move(seams), pool);
    }
    std::shared_ptr<bridge::WorkerPool> pool;
    bridge::CommandRegistry registry;
};

// A fresh empty folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const;  // UTF-8

    // Creates an empty file (or a folder when the name ends in '/') inside; `name`
    // is UTF-8 and may hold '/'.
    std::filesystem::path add(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Makes a folder the process's current folder until the end of the scope (declare it
// after the TempDir it enters, so that it is left before the folder goes).
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// A path as UTF-8 (path::string() would use the ANSI code page on Windows).
std::string utf8(const std::filesystem::path& path);

// Makes `link` a symbolic link to `target` (which need not exist); the error says
// why this system cannot.
std::expected<void, std::string> make_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace cdm::test
