// The one behaviour of the application's window, written once for every platform.
//
// A platform shell makes the window and the web view and reports what happens to them
// (a request for the page, a call, a navigation, a key, a drop, an alert, a process
// that ended or hangs); the spine decides and, where something must be done to the
// view, asks the shell through the short list of primitives below. Everything a user
// sees the same on every platform (the sequence of the web view, the page served for
// every path, the bridge's calls, what may take the window off the page, keys, menus,
// alerts, the folder field, recovery, the first frame's colour) lives here.
//
// The sequence of a web view (the shell follows it):
//   1. the window and the view are made as plan() says (the view with its colour before
//      the first paint), browser keys off;
//   2. document_scripts(transport) are added to run before the page's own script in every
//      document, and every request under the page's origin is served by carry_page();
//   3. calls are carried by carry_call(), with the document's origin as the engine
//      reports it;
//   4. open_page() loads page_url().
//
// UI thread only, except where a function says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/command_registry.hpp"
#include "config/app_context.hpp"
#include "shell/browser_keys.hpp"
#include "shell/context_menu.hpp"
#include "shell/page_guard.hpp"
#include "shell/view_recovery.hpp"
#include "spine/window_plan.hpp"
#include "startup/startup.hpp"
#include "transport/bridge_script.hpp"
#include "transport/call_path.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::spine {

// A dialog of the window.
struct Message {
    enum class Kind { info, error };
    Kind kind = Kind::info;
    std::string title;
    std::string text;  // plain text, never markup
};

// A question with two answers (the first is the default).
struct Question {
    std::string title;
    std::string text;
    std::string first;
    std::string second;
};

// What the spine asks of a platform's window and web view. UI thread only.
class Primitives {
public:
    virtual ~Primitives() = default;
    // Loads the address in the web view: a new document.
    virtual void load(const std::string& url) = 0;
    // Makes the web view's content anew after its process ended or was given up on,
    // then loads the address.
    virtual void restart(const std::string& url) = 0;
    // Runs one of the host's scripts (an expression) in the top document; its result
    // is dropped.
    virtual void run_script(const std::string& script) = 0;
    // A modal dialog of the window; `dismissed` runs once, when it is closed.
    virtual void show_message(const Message& message, std::move_only_function<void()> dismissed) = 0;
    // A modal question; `answered(true)` for its first answer, once. withdraw()
    // closes it unanswered.
    virtual void ask(const Question& question, std::move_only_function<void(bool first)> answered) = 0;
    virtual void withdraw_question() = 0;
    // Ends the event loop; the process ends with `status`.
    virtual void end_program(int status) = 0;
};

// Freezes Object.prototype, when the configuration asks for it; the last of the
// document scripts.
inline constexpr std::string_view freeze_prototype_script = "Object.freeze(Object.prototype);";

// The page's folder field, which the host fills from the folder chooser and from
// folders dropped onto the window.
inline constexpr std::string_view folder_field_id = "folderInput";

// Scripts of the host about the folder field, each one expression.
// The field's text, or null when there is no such field.
std::string folder_field_read_script();
// Whether the field has the keyboard focus (a right click on a field focuses it).
std::string folder_field_focus_script();
// The path replaces the field's text, as typed text would, with an input event;
// true when the field was there.
std::string folder_field_fill_script(std::string_view path);

// The text shown when a chosen folder's name cannot be given to the page as text.
inline constexpr const char* folder_name_not_text =
    "The folder's name cannot be shown as text, so it cannot be used here. Rename the folder, or choose another.";

class Spine {
public:
    using Clock = shell::ViewFailures::Clock;

    // `err` receives the recovery's lines; `settings` outlives the spine (the core's).
    Spine(std::shared_ptr<startup::HostCore> core, transport::UiDispatcher& ui, const config::WindowSettings& settings,
          std::FILE* err = stderr);
    Spine(const Spine&) = delete;
    Spine& operator=(const Spine&) = delete;

    // The platform's view is there (again): the spine acts through it from now on.
    void attach(Primitives* primitives) { primitives_ = primitives; }

    const startup::HostCore& core() const { return *core_; }
    const config::WindowSettings& settings() const { return settings_; }
    const std::string& app_origin() const { return core_->origins.page; }

    // The sequence.
    std::string page_url() const { return startup::page_url(settings_, core_->origins); }
    // The scripts for every document, before the page's own: the bridge script with the
    // platform's part (`transport`, how a call is sent) in its hole and the call key in
    // place. The result holds the key: hand it to the web view and keep no copy.
    std::vector<std::string> document_scripts(std::string_view transport) const;
    const WindowPlan& plan() const { return plan_; }
    std::optional<std::array<std::uint8_t, 4>> background_colour() const { return plan_.background_colour; }
    void open_page();

    // A request under the page's origin: resolved, decoded and typed on a worker;
    // `deliver(base::Reply)` runs on the UI thread, once. The twin of
    // carry_call for pages.
    template <class Deliver>
    void carry_page(std::string url, Deliver deliver) {
        core_->pool->post([core = core_, ui = ui_, url = std::move(url), deliver = std::move(deliver)]() mutable {
            ui->post([response = core->serve_page(url), deliver = std::move(deliver)]() mutable {
                deliver(std::move(response));
            });
        });
    }

    // A call off the transport: see transport::carry_call.
    template <class Shape, class Deliver>
    bridge::DispatchResult carry_call(bridge::CommandCall call, Shape shape, Deliver deliver) {
        return transport::carry_call(*core_->registry, *ui_, std::move(call), std::move(shape), std::move(deliver));
    }

    // Any thread: whether a call with this key may go on (see CommandRegistry::admits);
    // asked before a call's payload is copied or read.
    bool admits(std::string_view key) { return core_->registry->admits(key); }

    // Whether the address is the page's own origin or lies under it.
    bool is_app_address(std::string_view url) const { return base::under_origin(url, app_origin()); }

    // What may take the window off the page.
    bool may_navigate(std::string_view url, shell::NavigationCause cause) const {
        return shell::may_navigate({url, cause}, app_origin());
    }
    static constexpr bool may_open_window() { return shell::may_open_window(); }
    static constexpr shell::DropOutcome drop(bool started_in_the_view, bool one_local_folder) {
        return shell::drop_outcome(started_in_the_view, one_local_folder);
    }
    static constexpr bool keep_menu_entry(shell::MenuEntry entry, shell::MenuTarget target) {
        return shell::keep_menu_entry(entry, target);
    }
    static constexpr shell::KeyRole key_role(const shell::KeyPress& key) { return shell::key_role(key); }
    // The view's zoom factor after the key, when the window's zoom keys are on and it
    // is one of them; nothing otherwise (the key keeps its role).
    std::optional<double> zoom_after(const shell::KeyPress& key, double factor) const;
    // The "Choose Folder…" entry of the field's context menu, after its editing entries.
    static constexpr const char* choose_folder_label = "Choose Folder\u2026";

    // The page's alert: a dialog titled with the product's name; `done` runs once it
    // is closed (the page's script waits until then).
    void alert(std::string text, std::move_only_function<void()> done);

    // A folder chosen or dropped fills the page's field; a name that is not text is
    // explained instead.
    void fill_folder_field(std::string_view utf8_path);
    void folder_name_is_not_text();

    // An answer the view would not take (posting it failed): one line on the error
    // stream, and the message that settles the call as an error instead,
    // "<error id> <JSON text>", for the shell to post once more.
    std::string undelivered_answer(std::uint32_t error_id, std::string_view why) const;
    // A page response the view would not take: one line on the error stream.
    void undelivered_page(std::string_view why) const;

    // The view's content process ended (not at the host's request) at `now`.
    void view_ended(Clock::time_point now);
    // The view reported that it does not answer, or that it answers again.
    void view_unresponsive(Clock::time_point now);
    void view_responsive();
    // Whether the view was given up on (its dialog is shown or the program is ending).
    bool stopped() const { return stopped_; }

private:
    void line(const char* text) const;

    std::shared_ptr<startup::HostCore> core_;
    transport::UiDispatcher* ui_;
    const config::WindowSettings& settings_;
    WindowPlan plan_;
    std::FILE* err_;
    Primitives* primitives_ = nullptr;
    shell::ViewFailures failures_;
    bool stopped_ = false;
};

}  // namespace cdm::spine
