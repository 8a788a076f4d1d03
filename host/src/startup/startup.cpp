/*
 * Runs the start sequence and turns each failure into one line on the error stream and the fatal
 * status. start() builds the pool and registry, then the context on its own thread, joins them in
 * a HostCore and hands that to the shell's loop. A step runs only if the one before it succeeded.
 * The page functions below serve the running window: one forms the address it opens, the other
 * answers its requests.
 */
#include "startup/startup.hpp"

#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "base/app_identity.hpp"
#include "commands/command_table.hpp"
#include "os/thread.hpp"

namespace cdm::startup {
namespace {

// Flushed at once, so the line is out however the process ends afterwards.
void write_line(std::FILE* err, const std::string& line) {
    std::fputs(line.c_str(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

// Rethrowing is how the exception's type is recovered; the pointer must hold one. Anything not
// derived from std::exception gets a fixed text.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

HostBuilder create_host_builder(const base::Origins& origins) {
    HostBuilder builder;
    builder.pool = std::make_shared<bridge::WorkerPool>(worker_threads);
    // The registry shares the pool, so the pool has to exist first.
    builder.registry = std::make_shared<bridge::CommandRegistry>(bridge::OriginPolicy::of(origins), builder.pool);
    commands::register_all(*builder.registry);
    return builder;
}

base::Reply HostCore::serve_page(std::string_view url) const {
    base::Reply reply = page::resolve_page(url, context.assets, origins.page);
    // The configured policy holds for every reply of the origin, found or not.
    if (const auto& policy = context.config.content_security_policy)
        reply.headers.push_back({"Content-Security-Policy", *policy});
    return reply;
}

std::string page_url(const config::WindowSettings& settings, const base::Origins& origins) {
    std::string url = origins.page;
    url += '/';
    if (settings.page_path != "index.html") {
        // The slash is already in url, so leading ones are dropped: "/docs/a.html" and
        // "docs/a.html" both give the origin followed by "/docs/a.html".
        std::string_view path = settings.page_path;
        while (path.starts_with('/')) path.remove_prefix(1);
        url += path;
    }
    return url;
}

int start(Shell& shell, std::FILE* err, const Recipe& recipe) {
    // The host builder with the command table.
    HostBuilder builder;
    try {
        // shell.origins() is inside the try as well, so a throw from it is reported like a failed
        // builder.
        builder = recipe.create_builder(shell.origins());
    } catch (...) {
        write_line(err, run_error_prefix + describe(std::current_exception()));
        return fatal_exit_status;
    }

    // The AppContext, on a thread of its own; this thread waits for its result.
    std::optional<std::expected<config::AppContext, std::string>> built;
    // The lambda writes to built, a local of this function, by reference, which relies on the call
    // returning after the thread has finished.
    auto spawned = os::run_on_own_thread(context_thread_name, recipe.context_stack_bytes, [&] {
        try {
            built.emplace(recipe.build_context());
        } catch (...) {
            // Caught on the thread that threw and stored as an error, so both ways of failing
            // reach the waiting thread through built.
            built.emplace(std::unexpected(describe(std::current_exception())));
        }
    });
    if (!spawned) {
        write_line(err, thread_error_prefix + spawned.error());
        return fatal_exit_status;
    }
    // Two layers are tested: built is empty if the lambda stored nothing, and otherwise holds
    // either a context or an error text.
    if (!built || !*built) {
        write_line(err, context_error_prefix + (built ? built->error() : std::string("no result")));
        return fatal_exit_status;
    }

    // The host core, shared from here on.
    auto core = std::make_shared<HostCore>(
        HostCore{std::move(**built), shell.origins(), std::move(builder.pool), std::move(builder.registry)});

    // The event loop, on this (the main) thread.
    if (auto loop = shell.create_event_loop(); !loop) {
        write_line(err, run_error_prefix + loop.error());
        return fatal_exit_status;
    }

    // Run until the window is closed.
    auto ran = shell.run(std::move(core));
    if (!ran) {
        write_line(err, setup_error_prefix + ran.error());
        return fatal_exit_status;
    }
    // The loop's own exit status is passed on unchanged.
    return *ran;
}

}  // namespace cdm::startup
