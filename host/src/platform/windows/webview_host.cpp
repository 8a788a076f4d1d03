#include "platform/windows/webview_host.hpp"

#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdint>
#include <cwchar>
#include <string_view>
#include <utility>

#include "os/windows/win32.hpp"
#include "platform/windows/com_callback.hpp"
#include "platform/windows/environment_options.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/view_rules.hpp"
#include "platform/windows/window_settings.hpp"
#include "shell/browser_keys.hpp"
#include "shell/page_guard.hpp"

namespace cdm::win {

using os::win32::describe_with_code;
using os::win32::narrow;
using os::win32::widen;

std::wstring user_data_folder(const std::string& identifier) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    CoTaskString base(raw);
    if (FAILED(hr) || !base) return {};
    return std::wstring(base.get()) + L"\\" + widen(identifier);
}

std::unique_ptr<WebViewHost> WebViewHost::start(const Loader& loader, MainWindow& window, spine::Spine& spine,
                                                transport::UiDispatcher& ui, WebViewSetup setup,
                                                std::function<void(std::string)> fail) {
    std::unique_ptr<WebViewHost> host(new WebViewHost());
    host->window_ = &window;
    host->spine_ = &spine;
    host->ui_ = &ui;
    host->setup_ = std::move(setup);
    host->fail_ = std::move(fail);

    WebViewHost* self = host.get();
    std::weak_ptr<bool> alive = host->alive_;
    auto options = make_environment_options(host->setup_.browser_arguments);
    auto done = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [self, alive](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
            if (alive.expired()) return S_OK;
            if (FAILED(hr) || !environment) {
                self->fail_("cannot create the WebView2 environment: " + hresult_text(hr));
                return S_OK;
            }
            self->on_environment(ComPtr<ICoreWebView2Environment>::share(environment));
            return S_OK;
        });
    const std::wstring& folder = host->setup_.user_data_folder;
    const HRESULT hr =
        loader.create_environment(nullptr, folder.empty() ? nullptr : folder.c_str(), options.get(), done.get());
    if (FAILED(hr)) {
        host->fail_("cannot create the WebView2 environment: " + hresult_text(hr));
        return host;
    }
    window.on_resize = [self] { self->fit_to_window(); };
    window.on_move = [self] {
        if (self->controller_) self->controller_->NotifyParentWindowPositionChanged();
    };
    window.on_focus = [self] { self->take_focus(); };
    return host;
}

WebViewHost::~WebViewHost() {
    *alive_ = false;
    folder_field_.reset();
    if (window_) {
        window_->on_resize = nullptr;
        window_->on_move = nullptr;
        window_->on_focus = nullptr;
    }
}

void WebViewHost::on_environment(ComPtr<ICoreWebView2Environment> environment) {
    environment_ = std::move(environment);
    std::weak_ptr<bool> alive = alive_;
    auto done = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this, alive](HRESULT hr, ICoreWebView2Controller* controller) -> HRESULT {
            if (alive.expired()) return S_OK;
            if (FAILED(hr) || !controller) {
                fail_("cannot create the WebView2 controller: " + hresult_text(hr));
                return S_OK;
            }
            on_controller(ComPtr<ICoreWebView2Controller>::share(controller));
            return S_OK;
        });
    HRESULT hr = E_NOINTERFACE;
    if (spine_->plan().private_browsing) {
        // A private profile keeps nothing on disk; a runtime too old to make one has no
        // window for this plan.
        auto options_maker = environment_.query<ICoreWebView2Environment10>();
        ComPtr<ICoreWebView2ControllerOptions> options;
        if (options_maker && SUCCEEDED(options_maker->CreateCoreWebView2ControllerOptions(options.put())) && options &&
            SUCCEEDED(options->put_IsInPrivateModeEnabled(TRUE)))
            hr = options_maker->CreateCoreWebView2ControllerWithOptions(window_->hwnd(), options.get(), done.get());
    } else {
        hr = environment_->CreateCoreWebView2Controller(window_->hwnd(), done.get());
    }
    if (FAILED(hr)) fail_("cannot create the WebView2 controller: " + hresult_text(hr));
}

void WebViewHost::fit_to_window() {
    if (controller_) controller_->put_Bounds(window_->client_rect());
}

void WebViewHost::on_controller(ComPtr<ICoreWebView2Controller> controller) {
    controller_ = std::move(controller);
    const HRESULT hr = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(hr) || !webview_) {
        fail_("cannot reach the WebView2 of the controller: " + hresult_text(hr));
        return;
    }
    apply_settings();
    fit_to_window();
    controller_->put_IsVisible(TRUE);
    if (!watch_keys_menus_and_dialogs() || !watch_navigation_and_processes()) return;
    if (!install_scripts()) return;
    take_focus();
}

void WebViewHost::apply_settings() {
    // The page's colour from the first frame on, before the document paints.
    if (const auto colour = spine_->background_colour()) {
        if (auto coloured = controller_.query<ICoreWebView2Controller2>()) {
            const auto& [red, green, blue, alpha] = *colour;
            coloured->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{alpha, red, green, blue});
        }
    }
    // Browser keys (reload, print, find, history, ...), pinch zoom and the status
    // bubble stay off; zoom keys, the developer tools, the page's scripts and the user
    // agent are the plan's; the page's alerts are drawn by the host, not by the runtime.
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
        apply_view_plan(settings.get(), spine_->plan());
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
        if (auto keys = settings.query<ICoreWebView2Settings3>()) keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        if (auto pinch = settings.query<ICoreWebView2Settings5>()) pinch->put_IsPinchZoomEnabled(FALSE);
    }
}

bool WebViewHost::watch_keys_menus_and_dialogs() {
    EventRegistrationToken token{};
    auto on_dialog = callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) -> HRESULT {
            return on_script_dialog(args);
        });
    HRESULT hr = webview_->add_ScriptDialogOpening(on_dialog.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the page's dialogs: " + hresult_text(hr));
        return false;
    }

    // The page's folder field, filled from the system's folder chooser (Ctrl+O, its
    // context menu) and from folders dropped onto the window.
    if (!folder_field_) folder_field_ = std::make_unique<FolderField>(window_->hwnd(), *spine_, *ui_);
    folder_field_->attach(webview_);
    // Keys before the page: the spine's rule says which are the host's and which a
    // browser's (off in the settings already; stopped here too, where a runtime does
    // not know that setting).
    auto on_key = callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
        [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            this->on_key(args);
            return S_OK;
        });
    hr = controller_->add_AcceleratorKeyPressed(on_key.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the window's keys: " + hresult_text(hr));
        return false;
    }

    // Context menus as in a desktop application. A runtime that cannot report them
    // would show its browser menu (Back, Reload, Save, Print, Inspect): none is shown.
    auto menus = webview_.query<ICoreWebView2_11>();
    if (!menus) {
        ComPtr<ICoreWebView2Settings> settings;
        hr = webview_->get_Settings(settings.put());
        if (SUCCEEDED(hr) && settings) hr = settings->put_AreDefaultContextMenusEnabled(FALSE);
        if (FAILED(hr)) {
            fail_("cannot keep the browser's context menu off: " + hresult_text(hr));
            return false;
        }
    }
    if (menus) {
        auto on_menu = callback<ICoreWebView2ContextMenuRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
                if (!args) return E_POINTER;
                filter_context_menu(args);
                if (folder_field_) folder_field_->extend_menu(args, environment_.get());
                return S_OK;
            });
        hr = menus->add_ContextMenuRequested(on_menu.get(), &token);
        if (FAILED(hr)) {
            fail_("cannot watch the page's context menus: " + hresult_text(hr));
            return false;
        }
    }
    return true;
}

void WebViewHost::on_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return;
    const bool down =
        kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    // The runtime zooms by itself when the window's zoom keys are on.
    if (spine_->plan().zoom_keys && shell::zoom_key(key_press(key)) != shell::ZoomKey::none) return;
    switch (spine::Spine::key_role(key_press(key))) {
        case shell::KeyRole::page: return;
        case shell::KeyRole::browser: args->put_Handled(TRUE); return;
        case shell::KeyRole::choose_folder: break;
    }
    // The host's: the page sees neither its press nor its release; the chooser opens
    // on the first press (not its repeats), once the runtime's event has returned.
    args->put_Handled(TRUE);
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    const bool repeat = SUCCEEDED(args->get_PhysicalKeyStatus(&status)) && status.WasKeyDown;
    if (!down || repeat || !folder_field_) return;
    std::weak_ptr<bool> alive = alive_;
    ui_->post([this, alive] {
        if (!alive.expired() && folder_field_) folder_field_->choose();
    });
}

bool WebViewHost::watch_navigation_and_processes() {
    EventRegistrationToken token{};
    auto on_request = callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            return this->on_request(args);
        });
    HRESULT hr = webview_->add_WebResourceRequested(on_request.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot route the application's requests: " + hresult_text(hr));
        return false;
    }
    const std::wstring filter = widen(spine_->app_origin()) + L"/*";
    hr = webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) {
        fail_("cannot route the application's requests: " + hresult_text(hr));
        return false;
    }

    // Bridge calls: messages of the top document, and of its frames where the runtime
    // reports them.
    auto on_message = callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            this->on_message(args, 0);
            return S_OK;
        });
    hr = webview_->add_WebMessageReceived(on_message.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot receive the bridge's calls: " + hresult_text(hr));
        return false;
    }
    if (!watch_frames()) return false;
    // Each document the top level loads replaces the one before: an answer to a call of
    // a replaced document is not posted, for the view would hand it to the new one.
    std::weak_ptr<bool> loading_alive = alive_;
    auto on_loading = callback<ICoreWebView2ContentLoadingEventHandler>(
        [this, loading_alive](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            if (!loading_alive.expired()) ++document_;
            return S_OK;
        });
    hr = webview_->add_ContentLoading(on_loading.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the page's documents: " + hresult_text(hr));
        return false;
    }

    // A failed process is the shell's to report to the spine.
    auto on_failure = callback<ICoreWebView2ProcessFailedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            if (on_process_failed) on_process_failed(ProcessFailure{kind});
            return S_OK;
        });
    hr = webview_->add_ProcessFailed(on_failure.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the web view's processes: " + hresult_text(hr));
        return false;
    }

    // What may take the window away from the page is the spine's: the page's own
    // navigations go on, a history step never leaves the app's origin and no new
    // window opens. Drags from other programs go into the document (the runtime's own
    // window, over the client area, owns drops), where the host's script cancels the
    // browser's handling and hands a dropped folder over (on_folder_drop). An older
    // runtime without the switch lets them in all the same.
    if (auto drops = controller_.query<ICoreWebView2Controller4>()) {
        hr = drops->put_AllowExternalDrop(TRUE);
        if (FAILED(hr)) {
            fail_("cannot let folders be dropped onto the page: " + hresult_text(hr));
            return false;
        }
    }
    auto on_navigation = callback<ICoreWebView2NavigationStartingEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            LPWSTR raw = nullptr;
            const HRESULT got = args->get_Uri(&raw);
            CoTaskString uri(raw);
            const std::string url = SUCCEEDED(got) && uri ? narrow(uri.get()) : std::string();
            if (!spine_->may_navigate(url, navigation_cause(args))) args->put_Cancel(TRUE);
            return S_OK;
        });
    hr = webview_->add_NavigationStarting(on_navigation.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the window's navigations: " + hresult_text(hr));
        return false;
    }
    auto on_new_window = callback<ICoreWebView2NewWindowRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            // Handled, and no window given: none opens.
            return args->put_Handled(spine::Spine::may_open_window() ? FALSE : TRUE);
        });
    hr = webview_->add_NewWindowRequested(on_new_window.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the window's new-window requests: " + hresult_text(hr));
        return false;
    }
    return true;
}

void WebViewHost::navigate(const std::string& url) {
    if (!webview_) return;
    const HRESULT hr = webview_->Navigate(widen(url).c_str());
    if (FAILED(hr)) fail_("cannot open the page: " + hresult_text(hr));
}

HRESULT WebViewHost::reload() { return webview_ ? webview_->Reload() : E_UNEXPECTED; }

void WebViewHost::run_script(const std::string& script) {
    if (webview_) webview_->ExecuteScript(widen(script).c_str(), nullptr);
}

void WebViewHost::take_focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace cdm::win
