/*
 * Turns what the platform shell reports into scripts, dialogs, reloads or the end of the program,
 * acting through the attached Primitives. The window plan is computed once in the constructor,
 * while page addresses and scripts are built on request from the shared core. The recovery methods
 * share failures_ and stopped_: once stopped_ is set, further ends and hangs of the view are
 * ignored. Until attach() has supplied a view, methods that need one do nothing, except that an
 * alert completes at once.
 */
#include "spine/spine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace cdm::spine {
namespace {

// A JavaScript string literal of UTF-8 text (JSON's form is one).
std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

// Null marks a missing field, which a caller can thus tell from an empty one.
std::string folder_field_read_script() {
    return "(() => { const field = document.getElementById(" + literal(folder_field_id) +
           "); return field ? field.value : null; })()";
}

std::string folder_field_focus_script() {
    return "(() => { const field = document.activeElement; return !!field && field.id === " + literal(folder_field_id) +
           "; })()";
}

// The id and the path go in as arguments, quoted by literal(), so quotes and backslashes in a
// folder name cannot break the script: C:\a is written "C:\\a". The JSON library throws on bytes
// that are not UTF-8, so such a name belongs to folder_name_is_not_text() instead.
std::string folder_field_fill_script(std::string_view path) {
    return "((id, path) => { const field = document.getElementById(id); if (!field) return false; "
           "field.value = path; field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: "
           "'insertReplacementText', data: path })); return true; })(" +
           literal(folder_field_id) + ", " + literal(path) + ")";
}

// plan_ is fixed here, so a later change to settings does not reach it, whereas page_url() reads
// the referenced settings on each call.
Spine::Spine(std::shared_ptr<startup::HostCore> core, transport::UiDispatcher& ui,
             const config::WindowSettings& settings, std::FILE* err)
    : core_(std::move(core)), ui_(&ui), settings_(settings), plan_(plan_window(settings)), err_(err) {}

void Spine::line(const char* text) const {
    if (!err_) return;
    std::fputs(text, err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

std::string Spine::undelivered_answer(std::uint32_t error_id, std::string_view why) const {
    const std::string text = "the answer could not be delivered to the page: " + std::string(why);
    line((core_->context.config.product_name + ": " + text).c_str());
    // For error id 7 the result is 7, a space and the quoted sentence, so the text after the first
    // space parses as JSON.
    return std::to_string(error_id) + " " + literal(text);
}

void Spine::undelivered_page(std::string_view why) const {
    line((core_->context.config.product_name + ": a page request could not be answered: " + std::string(why)).c_str());
}

std::vector<std::string> Spine::document_scripts(std::string_view transport) const {
    const config::HostConfig& config = core_->context.config;
    std::vector<std::string> scripts;
    if (config.inject_global_bridge) {
        // An empty transport origin stays empty; adding the slash regardless would hand the script
        // "/" as its endpoint.
        const std::string endpoint = core_->origins.transport.empty() ? std::string() : core_->origins.transport + "/";
        scripts.push_back(transport::render_bridge_script(transport::bridge_script_template(), transport,
                                                          core_->registry->key().text(), endpoint));
    }
    // Last, so that the host's own scripts have set up what they need first.
    if (config.freeze_prototype) scripts.emplace_back(freeze_prototype_script);
    return scripts;
}

std::optional<double> Spine::zoom_after(const shell::KeyPress& key, double factor) const {
    if (!plan_.zoom_keys) return std::nullopt;
    // A tenth per step, between a quarter and five times the page's own size.
    constexpr double step = 1.1, smallest = 0.25, largest = 5.0;
    switch (shell::zoom_key(key)) {
        // The limit applies after the step: 4.8 zoomed in would be 5.28 and becomes 5.0.
        case shell::ZoomKey::in: return std::min(largest, factor * step);
        case shell::ZoomKey::out: return std::max(smallest, factor / step);
        case shell::ZoomKey::reset: return 1.0;
        case shell::ZoomKey::none: break;
    }
    return std::nullopt;
}

void Spine::open_page() {
    if (primitives_) primitives_->load(page_url());
}

void Spine::alert(std::string text, std::move_only_function<void()> done) {
    if (!primitives_) {
        // done still has to run with no view to show the dialog, or whoever waits for the alert
        // would wait for ever.
        done();
        return;
    }
    primitives_->show_message({Message::Kind::info, core_->context.config.product_name, std::move(text)},
                              std::move(done));
}

void Spine::fill_folder_field(std::string_view utf8_path) {
    if (primitives_) primitives_->run_script(folder_field_fill_script(utf8_path));
}

void Spine::folder_name_is_not_text() {
    if (primitives_)
        primitives_->show_message({Message::Kind::error, core_->context.config.product_name, folder_name_not_text},
                                  [] {});
}

void Spine::view_ended(Clock::time_point now) {
    if (stopped_ || !primitives_) return;
    // A question about a view that hangs is pointless once its process has ended, so it is closed
    // before the failure is recorded.
    if (failures_.asking()) primitives_->withdraw_question();
    if (failures_.ended(now) == shell::ViewRecovery::reload) {
        line(shell::view_reloaded_line);
        primitives_->restart(page_url());
        return;
    }
    // Set before the dialog is shown, so that events arriving while it is open neither restart the
    // view nor open a second dialog.
    stopped_ = true;
    line(shell::view_stopped_line);
    // The callback holds the pointer itself and not the spine, so it ends the program through the
    // view that showed the dialog, even if another is attached meanwhile.
    Primitives* primitives = primitives_;
    primitives_->show_message({Message::Kind::error, shell::view_stopped_title, shell::view_stopped_text},
                              [primitives] { primitives->end_program(shell::view_stopped_exit_status); });
}

void Spine::view_unresponsive(Clock::time_point now) {
    if (stopped_ || !primitives_) return;
    if (failures_.unresponsive(now) != shell::UnresponsiveAction::ask) return;
    line(shell::view_unresponsive_line);
    // The callback captures this, so the spine must outlive an open question. The first label is
    // the one for waiting, hence true means wait.
    primitives_->ask({shell::view_stopped_title, shell::view_unresponsive_text, shell::wait_label, shell::reload_label},
                     [this](bool wait) {
                         failures_.answered(wait, Clock::now());
                         // The state is tested again because the view may have been given up on
                         // between question and answer.
                         if (!wait && !stopped_ && primitives_) primitives_->restart(page_url());
                     });
}

void Spine::view_responsive() {
    // responsive() stands first in the condition so that the failure record hears of the recovery
    // even when no view is attached.
    if (failures_.responsive() && primitives_) primitives_->withdraw_question();
}

}  // namespace cdm::spine
