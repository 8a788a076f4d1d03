/*
 * Keeps one process-wide sink behind a mutex, with an atomic flag beside it that lets write return
 * without locking while no sink is installed. set_sink changes both under the lock.
 */
#include "base/log.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace cdm::log {
namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const Sink> sink;
    std::atomic<bool> installed{false};
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void set_sink(Sink sink) {
    State& s = state();
    std::shared_ptr<const Sink> next;
    if (sink) next = std::make_shared<const Sink>(std::move(sink));
    std::lock_guard lock(s.mutex);
    s.installed.store(next != nullptr, std::memory_order_release);
    s.sink = std::move(next);
}

bool enabled() noexcept { return state().installed.load(std::memory_order_acquire); }

void write(Level level, std::string_view message) {
    if (!enabled()) return;
    // This copy keeps the sink alive through the call even if another thread replaces it
    // meanwhile. It can be null, since the sink may be removed between the flag test and the lock.
    std::shared_ptr<const Sink> sink;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    // Called outside the lock, so a sink may log or replace itself.
    if (sink) (*sink)(level, message);
}

std::string_view level_name(Level level) noexcept {
    switch (level) {
        case Level::trace: return "TRACE";
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::warn: return "WARN";
        case Level::error: return "ERROR";
    }
    return "?";
}

}  // namespace cdm::log
