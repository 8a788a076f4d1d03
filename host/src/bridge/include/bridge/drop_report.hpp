// How dropped calls (a wrong call key) are reported: the first one with a line of its
// own, then at most one line every `interval`, saying how many more were dropped. A
// page that forges calls by the thousand cannot flood the error stream, and nobody
// reading it misses that calls are being dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace cdm::bridge {

inline constexpr std::chrono::seconds drop_report_interval{5};

class DropReport {
public:
    using Clock = std::chrono::steady_clock;
    explicit DropReport(Clock::duration interval = drop_report_interval) : interval_(interval) {}

    // A call dropped at `now`: the line to write now, if any (without a line feed).
    std::optional<std::string> dropped(Clock::time_point now) {
        if (!last_line_) {
            last_line_ = now;
            return std::string("cdm bridge: dropped a call that carried a wrong call key");
        }
        ++unreported_;
        if (now - *last_line_ < interval_) return std::nullopt;
        last_line_ = now;
        const std::uint64_t count = unreported_;
        unreported_ = 0;
        return "cdm bridge: dropped " + std::to_string(count) + (count == 1 ? " more call" : " more calls") +
               " that carried a wrong call key";
    }

private:
    Clock::duration interval_;
    std::optional<Clock::time_point> last_line_;
    std::uint64_t unreported_ = 0;
};

}  // namespace cdm::bridge
