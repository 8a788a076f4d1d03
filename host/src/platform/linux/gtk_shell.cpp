#include "platform/linux/gtk_shell.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/origins.hpp"
#include "spine/window_plan.hpp"
#include "transport/ui_dispatcher.hpp"

#include "platform/linux/desktop_appearance.hpp"
#include "platform/linux/desktop_window.hpp"

namespace cdm::gtk {
namespace {

// The theme of the first window made at start. GTK's light or dark preference is one
// for the whole program, and the program has one window.
std::optional<shell::Theme> main_window_theme(const config::HostConfig& config) {
    for (const auto& settings : config.windows)
        if (settings.create_at_start) return spine::plan_window(settings).theme;
    return std::nullopt;
}

class GtkShell final : public startup::Shell {
public:
    explicit GtkShell(WindowOptions options)
        : options_(std::move(options)),
          // One idle source per batch of work for the UI thread.
          ui_([this] { g_idle_add_full(G_PRIORITY_DEFAULT, on_ui_work, this, nullptr); }) {
        options_.end_program = [this](int status) {
            exit_status_ = status;
            gtk_main_quit();
        };
    }

    base::Origins origins() const override { return os::host_origins(); }

    std::expected<void, std::string> create_event_loop() override {
        // No argument reaches GTK's option parsing: the program reads none.
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* name = g_getenv("DISPLAY");
            return std::unexpected(std::string("cannot open display") +
                                   (name && *name ? std::string(": ") + name : ""));
        }
        return {};
    }

    std::expected<int, std::string> run(std::shared_ptr<startup::HostCore> core) override {
        core_ = std::move(core);  // kept for the rest of the process
        apply_program_identity(core_->context.config.identifier, core_->context.config.product_name);
        // Light or dark from the start: the desktop's preference is asked for now and
        // arrives while the window is being made.
        appearance_ = apply_theme(main_window_theme(core_->context.config));
        // The windows are created on the loop's first iteration, when it is ready.
        g_idle_add_full(G_PRIORITY_HIGH, on_loop_ready, this, nullptr);
        gtk_main();
        if (setup_error_) return std::unexpected(*setup_error_);
        return exit_status_;
    }

private:
    static gboolean on_ui_work(gpointer data) {
        static_cast<GtkShell*>(data)->ui_.drain();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_loop_ready(gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        for (const auto& settings : self->core_->context.config.windows) {
            if (!settings.create_at_start) continue;
            auto created = create_window(settings, self->core_, self->options_, self->ui_);
            if (!created) {
                self->setup_error_ = created.error();
                gtk_main_quit();
                break;
            }
            self->windows_.push_back(std::move(*created));
        }
        return G_SOURCE_REMOVE;
    }

    WindowOptions options_;
    transport::UiDispatcher ui_;
    std::shared_ptr<startup::HostCore> core_;
    std::vector<MainWindowPtr> windows_;
    DesktopAppearancePtr appearance_;
    std::optional<std::string> setup_error_;
    int exit_status_ = 0;
};

}  // namespace

std::unique_ptr<startup::Shell> make_gtk_shell(WindowOptions options) {
    return std::make_unique<GtkShell>(std::move(options));
}

}  // namespace cdm::gtk
