#include "platform/windows/win32_shell.hpp"

#include <windows.h>

#include <objbase.h>
#include <shellscalingapi.h>
#include <shobjidl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/origins.hpp"
#include "os/windows/win32.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/main_window.hpp"
#include "platform/windows/runtime_check.hpp"
#include "platform/windows/runtime_dialog.hpp"
#include "platform/windows/system_library.hpp"
#include "platform/windows/view_primitives.hpp"
#include "platform/windows/webview_host.hpp"
#include "platform/windows/window_settings.hpp"
#include "spine/spine.hpp"
#include "transport/ui_dispatcher.hpp"

// The host's part of the bridge script, as the build embeds it (bridge_transport.js).
namespace cdm::embedded {
extern const std::uint8_t bridge_transport_js[];
extern const std::size_t bridge_transport_js_size;
}  // namespace cdm::embedded

namespace cdm::win {

using os::win32::describe_with_code;
using os::win32::widen;
namespace {

// How a bridge call travels here: one message through the web view's channel.
std::string_view bridge_transport_part() {
    return {reinterpret_cast<const char*>(embedded::bridge_transport_js), embedded::bridge_transport_js_size};
}

constexpr UINT drain_message = WM_APP + 1;
constexpr const wchar_t* dispatch_class = L"BrelvanthCdmStudioDispatch";

class Win32Shell final : public startup::Shell {
public:
    Win32Shell() : ui_([this] { PostMessageW(dispatch_window_.get(), drain_message, 0, 0); }) {}

    // Calls travel over the web view's message channel, so the transport scheme serves
    // nothing here: only the page's origin is the host's.
    base::Origins origins() const override { return {os::host_origins().page, {}}; }

    std::expected<void, std::string> create_event_loop() override {
        // A single-threaded apartment with OLE on top: the window is a drop target.
        const HRESULT hr = OleInitialize(nullptr);
        if (FAILED(hr))
            return std::unexpected("cannot initialise COM: " + describe_with_code(static_cast<unsigned long>(hr)));
        // Work from other threads arrives through a message-only window, so that it
        // keeps flowing inside modal loops (moving or sizing the window) too.
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = dispatch_proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = dispatch_class;
        if (!RegisterClassExW(&cls))
            return std::unexpected("cannot register the dispatch window class: " + describe_with_code(GetLastError()));
        dispatch_window_.reset(
            CreateWindowExW(0, dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, this));
        if (!dispatch_window_)
            return std::unexpected("cannot create the dispatch window: " + describe_with_code(GetLastError()));
        return {};
    }

    std::expected<int, std::string> run(std::shared_ptr<startup::HostCore> core) override {
        core_ = std::move(core);  // kept for the rest of the process
        // The taskbar groups the windows under the identifier, the AppUserModelID the
        // installer gives the Start-menu shortcut: a pinned shortcut and the running
        // window are one button. Before any window exists, as the shell asks.
        SetCurrentProcessExplicitAppUserModelID(widen(core_->context.config.identifier).c_str());
        // The loop is ready: create the windows of the configuration.
        for (const auto& settings : core_->context.config.windows) {
            if (!settings.create_at_start) continue;
            if (auto made = create_window(settings); !made) return std::unexpected(made.error());
        }
        MSG msg{};
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
            if (got == -1) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (failure_) return std::unexpected(*failure_);
        // The last window was closed: nothing vetoes the exit.
        return static_cast<int>(msg.wParam);
    }

private:
    static LRESULT CALLBACK dispatch_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        if (message == drain_message) {
            if (auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->ui_.drain();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    std::expected<void, std::string> create_window(const config::WindowSettings& settings) {
        // The web view's runtime first: without one the user is told, and the start fails.
        auto loader = load_loader();
        switch (judge(find_runtime(loader ? &*loader : nullptr))) {
            case RuntimeVerdict::runtime_missing:
                show_missing_runtime_dialog();
                return std::unexpected(std::string("WebView2 runtime not found"));
            case RuntimeVerdict::loader_missing: return std::unexpected(loader.error());
            case RuntimeVerdict::ready: break;
        }
        loader_ = std::move(*loader);

        auto window = MainWindow::create(settings, core_->context.default_window_icon);
        if (!window) return std::unexpected(window.error());
        window_ = std::move(*window);
        // The window's one behaviour, for every web view it gets.
        spine_ = std::make_unique<spine::Spine>(core_, ui_, settings);
        primitives_ = std::make_unique<Win32Primitives>(*window_, [this] { start_web_view(); });
        spine_->attach(primitives_.get());
        start_web_view();
        return {};
    }

    // The window's web view, made anew: at the window's creation, and after the
    // runtime's browser process went away with the one before. The spine opens the
    // page once the bridge's script is in.
    void start_web_view() {
        WebViewSetup setup;
        const auto& config = core_->context.config;
        const spine::WindowPlan& plan = spine_->plan();
        setup.user_data_folder = plan.data_folder ? widen(*plan.data_folder) : user_data_folder(config.identifier);
        setup.browser_arguments = browser_arguments(plan);
        // The scripts hold the call key: their UTF-8 form is cleared once widened.
        for (auto& script : spine_->document_scripts(bridge_transport_part())) {
            setup.scripts.push_back(widen(script));
            SecureZeroMemory(script.data(), script.size());
        }
        primitives_->attach(nullptr);
        webview_.reset();
        webview_ = WebViewHost::start(loader_, *window_, *spine_, ui_, std::move(setup), [this](std::string error) {
            // The window cannot get its web view: the start fails.
            if (!failure_) failure_ = std::move(error);
            PostQuitMessage(startup::fatal_exit_status);
        });
        primitives_->attach(webview_.get());
        webview_->on_process_failed = [this](ProcessFailure failure) {
            // Reported after the runtime's event has returned: a new web view may
            // replace the one raising it.
            ui_.post([this, failure] { report(failure); });
        };
    }

    // A process of the web view failed. Its content's ends count towards the spine's
    // second-failure rule, a renderer that does not answer is the spine's to ask about;
    // the runtime brings its other processes (GPU, utilities, a frame's renderer) back
    // by itself.
    void report(ProcessFailure failure) {
        const auto now = spine::Spine::Clock::now();
        switch (failure.kind) {
            case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                if (!spine_->stopped()) primitives_->browser_process_ended();
                spine_->view_ended(now);
                return;
            case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: spine_->view_ended(now); return;
            case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: spine_->view_unresponsive(now); return;
            default: return;
        }
    }

    UniqueWindow dispatch_window_;
    transport::UiDispatcher ui_;
    std::shared_ptr<startup::HostCore> core_;
    Loader loader_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<spine::Spine> spine_;
    std::unique_ptr<Win32Primitives> primitives_;
    std::unique_ptr<WebViewHost> webview_;
    std::optional<std::string> failure_;
};

}  // namespace

void load_libraries_from_system_folders_only() {
    // Fails only for flags it does not know; these are known from Windows 8 on.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
}

void become_per_monitor_dpi_aware() {
    // Windows 10 1703 on: per-monitor v2 (the frame and the system's dialogs scale with
    // the monitor too), or v1 where v2 is refused.
    using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (const auto set_context = user32_library().find<SetContextFn>("SetProcessDpiAwarenessContext")) {
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
    }
    // Windows 8.1 on: per-monitor (v1).
    using SetAwarenessFn = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
    if (const auto set_awareness = shcore_library().find<SetAwarenessFn>("SetProcessDpiAwareness")) {
        if (SUCCEEDED(set_awareness(PROCESS_PER_MONITOR_DPI_AWARE))) return;
    }
    // The system DPI at least.
    SetProcessDPIAware();
}

std::unique_ptr<startup::Shell> make_win32_shell() { return std::make_unique<Win32Shell>(); }

}  // namespace cdm::win
