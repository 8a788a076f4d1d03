// A small levelled logging facility.
//
// Nothing is written unless a sink has been installed, and the application installs
// none: diagnostics cost one atomic load when nobody listens. Callers that build a
// message should test enabled() first. The sink is called on the thread that logs,
// so it must be safe to call from several threads at once.
#pragma once

#include <functional>
#include <string_view>

namespace cdm::log {

enum class Level { trace, debug, info, warn, error };

using Sink = std::function<void(Level, std::string_view message)>;

// Installs a sink, replacing any earlier one; an empty function removes it.
void set_sink(Sink sink);

// True when a sink is installed.
bool enabled() noexcept;

void write(Level level, std::string_view message);

inline void trace(std::string_view m) { write(Level::trace, m); }
inline void debug(std::string_view m) { write(Level::debug, m); }
inline void info(std::string_view m) { write(Level::info, m); }
inline void warn(std::string_view m) { write(Level::warn, m); }
inline void error(std::string_view m) { write(Level::error, m); }

std::string_view level_name(Level level) noexcept;

}  // namespace cdm::log
