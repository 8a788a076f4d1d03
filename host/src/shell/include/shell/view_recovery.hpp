// What the host does when the web view's content (or the engine behind it) dies: the
// window would otherwise stay frozen on its last frame or blank. The first failure
// loads the page again (a new document with a new bridge; answers of calls made
// before are lost, as on any reload) and writes one line to the error stream. A
// second failure soon after means the view cannot be kept alive: the user is told in
// a native dialog that the view stopped, and the process ends with a non-zero status.
#pragma once

#include <chrono>
#include <optional>

namespace cdm::shell {

enum class ViewRecovery {
    reload,   // load the page again
    give_up,  // show view_stopped_text, then end with view_stopped_exit_status
};

inline constexpr const char* view_reloaded_line =
    "Brelvanth CDM Studio: the web view's process ended; the page was loaded again";
inline constexpr const char* view_stopped_title = "Brelvanth CDM Studio";
inline constexpr const char* view_stopped_text =
    "The view of Brelvanth CDM Studio stopped working and could not be restarted.\n\n"
    "The application will now close.";
inline constexpr int view_stopped_exit_status = 1;
// Two failures closer together than this end the application.
inline constexpr std::chrono::seconds view_failure_window{30};

class ViewFailures {
public:
    using Clock = std::chrono::steady_clock;
    explicit ViewFailures(Clock::duration window = view_failure_window) : window_(window) {}

    // A failure at `now`: reload, unless the previous one was less than the window ago.
    ViewRecovery failed(Clock::time_point now) {
        const bool soon_again = last_ && now - *last_ < window_;
        last_ = now;
        return soon_again ? ViewRecovery::give_up : ViewRecovery::reload;
    }

private:
    Clock::duration window_;
    std::optional<Clock::time_point> last_;
};

}  // namespace cdm::shell
