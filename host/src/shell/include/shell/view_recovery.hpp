// What the host does when the web view's content (or the engine behind it) dies or
// stops answering: the window would otherwise stay frozen on its last frame or blank.
//
// A process that ended: the first time the page is loaded again (a new document with
// a new bridge; answers of calls made before are lost, as on any reload) and one line
// goes to the error stream. A second end soon after means the view cannot be kept
// alive: the user is told in a native dialog that the view stopped, and the process
// ends with a non-zero status.
//
// A process that stops answering (a long script, a slow machine) is not a dead one: it
// is given time, and the user is asked whether to wait or to reload the page, as
// browsers do. While the question is open, or for a while after the user chose to
// wait, further reports ask nothing; a view that answers again withdraws the question.
// Only a process that ended counts towards the second-failure rule.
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
inline constexpr const char* view_stopped_line =
    "Brelvanth CDM Studio: the web view's process ended again; the view stopped";
inline constexpr const char* view_stopped_title = "Brelvanth CDM Studio";
inline constexpr const char* view_stopped_text =
    "The view of Brelvanth CDM Studio stopped working and could not be restarted.\n\n"
    "The application will now close.";
inline constexpr int view_stopped_exit_status = 1;
// Two ends closer together than this end the application.
inline constexpr std::chrono::seconds view_failure_window{30};

inline constexpr const char* view_unresponsive_line =
    "Brelvanth CDM Studio: the web view is not responding; asking whether to wait";
inline constexpr const char* view_unresponsive_text =
    "Brelvanth CDM Studio is not responding.\n\n"
    "You can wait for it, or reload the page; reloading loses what the page shows now.";
inline constexpr const char* wait_label = "Wait";
inline constexpr const char* reload_label = "Reload";
// After the user chose to wait, reports within this time ask nothing.
inline constexpr std::chrono::seconds unresponsive_patience{20};

// What a report that the view does not answer leads to.
enum class UnresponsiveAction {
    ask,      // ask the user: wait or reload
    nothing,  // a question is open, or the user chose to wait a moment ago
};

class ViewFailures {
public:
    using Clock = std::chrono::steady_clock;
    explicit ViewFailures(Clock::duration window = view_failure_window,
                          Clock::duration patience = unresponsive_patience)
        : window_(window), patience_(patience) {}

    // The view's process ended at `now`: reload, unless the previous end was less than
    // the window ago.
    ViewRecovery ended(Clock::time_point now) {
        asking_ = false;
        const bool soon_again = last_end_ && now - *last_end_ < window_;
        last_end_ = now;
        return soon_again ? ViewRecovery::give_up : ViewRecovery::reload;
    }

    // The view reported at `now` that it does not answer.
    UnresponsiveAction unresponsive(Clock::time_point now) {
        if (asking_ || (waited_at_ && now - *waited_at_ < patience_)) return UnresponsiveAction::nothing;
        asking_ = true;
        return UnresponsiveAction::ask;
    }

    // The user's answer to the question, at `now`. Reloading is the host's doing, not a
    // failure: it does not count towards the second-failure rule.
    void answered(bool wait, Clock::time_point now) {
        asking_ = false;
        if (wait)
            waited_at_ = now;
        else
            waited_at_.reset();
    }

    // The view answers again: any open question is withdrawn.
    bool responsive() {
        const bool was_asking = asking_;
        asking_ = false;
        waited_at_.reset();
        return was_asking;
    }

    bool asking() const { return asking_; }

private:
    Clock::duration window_;
    Clock::duration patience_;
    std::optional<Clock::time_point> last_end_;
    std::optional<Clock::time_point> waited_at_;
    bool asking_ = false;
};

}  // namespace cdm::shell
