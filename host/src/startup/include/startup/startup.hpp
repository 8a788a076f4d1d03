// How the host starts, free of any window-system header: the host builder (the worker
// pool, the command registry, which draws the call key, and the command table);
// then the AppContext, built on a named thread with an 8 MiB stack while the main
// thread waits for it; then the host core from the two; then the shell's event loop
// on the main thread, which runs until the last window has been closed (the shell
// creates each configured window once the loop is ready).
//
// Every fatal error writes one line to the error stream and gives exit status 101.
// The caller ends the process with the returned status without destroying the host
// core: command tasks still running on the pool are not waited for.
#pragma once

#include <cstddef>
#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "bridge/command_registry.hpp"
#include "bridge/worker_pool.hpp"
#include "config/app_context.hpp"
#include "page/page_resolver.hpp"

namespace cdm::startup {

inline constexpr int fatal_exit_status = 101;
inline constexpr std::size_t context_thread_stack_bytes = std::size_t{8} * 1024 * 1024;
inline constexpr const char* context_thread_name = "cdm-app-context";
// Workers shared by command tasks and page serving. A long folder listing blocks
// one of them only.
inline constexpr std::size_t worker_threads = 4;

inline constexpr const char* run_error_prefix = "error while running Brelvanth CDM Studio application: ";
inline constexpr const char* setup_error_prefix = "Failed to setup app: ";
inline constexpr const char* context_error_prefix = "creating the AppContext failed: ";
inline constexpr const char* thread_error_prefix = "unable to create thread with 8MiB stack: ";

// What the host is built from, before the AppContext exists.
struct HostBuilder {
    std::shared_ptr<bridge::WorkerPool> pool;
    std::shared_ptr<bridge::CommandRegistry> registry;  // holds the call key
};

// Creates the worker pool and the registry (drawing the call key; calls are local when
// they come from one of `origins`) and installs the two commands.
HostBuilder create_host_builder(const base::Origins& origins);

// The host core, shared by reference counting between the loop, the window and the
// running tasks; it lives until the process ends.
struct HostCore {
    config::AppContext context;
    base::Origins origins;  // as the platform's web view spells them
    std::shared_ptr<bridge::WorkerPool> pool;
    std::shared_ptr<bridge::CommandRegistry> registry;

    // Serves one request for the application's own origin (any worker thread).
    base::Reply serve_page(std::string_view url) const;
};

// The address a window's web view opens: the application's own origin at "/" when
// the window's page is "index.html", else the origin joined with the page path.
std::string page_url(const config::WindowSettings& settings, const base::Origins& origins);

// The window shell, implemented by the platform layer.
class Shell {
public:
    virtual ~Shell() = default;
    // The origins under which this platform's web view reaches the host's schemes.
    virtual base::Origins origins() const = 0;
    // Creates the event loop on the calling (main) thread. The error is the
    // description written after run_error_prefix.
    virtual std::expected<void, std::string> create_event_loop() = 0;
    // Runs the loop until the last window is closed and returns the
    // loop's exit status; a window that cannot be created ends the loop with the
    // error text written after setup_error_prefix. The shell keeps the core.
    virtual std::expected<int, std::string> run(std::shared_ptr<HostCore> core) = 0;
};

// The replaceable steps (tests put their own in).
struct Recipe {
    std::function<HostBuilder(const base::Origins&)> create_builder = create_host_builder;
    std::function<std::expected<config::AppContext, std::string>()> build_context = config::build_app_context;
    std::size_t context_stack_bytes = context_thread_stack_bytes;
};

// The whole sequence. Returns the status the process ends with.
int start(Shell& shell, std::FILE* err, const Recipe& recipe = {});

}  // namespace cdm::startup
