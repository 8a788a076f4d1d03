#include "platform/windows/webview_host.hpp"

#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdint>
#include <cwchar>
#include <string_view>
#include <utility>

#include "page/page_resolver.hpp"
#include "platform/windows/com_callback.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/wide.hpp"
#include "shell/context_menu.hpp"
#include "shell/page_guard.hpp"
#include "transport/call_path.hpp"
#include "transport/wire_format.hpp"

namespace cdm::win {
namespace {

HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::wmemcpy(*out, value.c_str(), value.size() + 1);
    return S_OK;
}

// The options the environment is created with: the additional browser arguments, and
// the runtime version this SDK targets (as Microsoft's own options object reports it).
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

private:
    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_ = CDM_WEBVIEW2_TARGET_VERSION;
};

std::string hresult_text(HRESULT hr) { return describe_error(static_cast<unsigned long>(hr)); }

const wchar_t* reason_phrase(int status) {
    switch (status) {
        case 200: return L"OK";
        case 204: return L"No Content";
        case 500: return L"Internal Server Error";
        default: return L"";
    }
}

// "Name: value" lines joined by CRLF.
std::wstring header_block(const std::vector<config::Header>& headers) {
    std::string block;
    for (const auto& h : headers) {
        if (!block.empty()) block += "\r\n";
        block += h.name + ": " + h.value;
    }
    return widen(block);
}

bool under_origin(std::string_view url, std::string_view origin) {
    if (!url.starts_with(origin)) return false;
    const std::string_view rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// What started a navigation of the top document, as far as the runtime tells it. A
// runtime too old to say the kind counts every navigation as the page's own.
shell::NavigationCause navigation_cause(ICoreWebView2NavigationStartingEventArgs* args) {
    auto with_kind = ComPtr<ICoreWebView2NavigationStartingEventArgs>::share(args)
                         .query<ICoreWebView2NavigationStartingEventArgs3>();
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    if (with_kind && SUCCEEDED(with_kind->get_NavigationKind(&kind)) &&
        kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)
        return shell::NavigationCause::history_step;
    return shell::NavigationCause::page;
}

// The entry a context-menu item of the runtime stands for, by its name.
shell::MenuEntry menu_entry(std::wstring_view name) {
    static constexpr std::pair<std::wstring_view, shell::MenuEntry> entries[] = {
        {L"undo", shell::MenuEntry::undo},     {L"redo", shell::MenuEntry::redo},
        {L"cut", shell::MenuEntry::cut},       {L"copy", shell::MenuEntry::copy},
        {L"paste", shell::MenuEntry::paste},   {L"pasteAndMatchStyle", shell::MenuEntry::paste_plain},
        {L"delete", shell::MenuEntry::remove}, {L"selectAll", shell::MenuEntry::select_all},
    };
    for (const auto& [known, entry] : entries)
        if (name == known) return entry;
    return shell::MenuEntry::other;
}

bool is_separator(ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return SUCCEEDED(items->GetValueAtIndex(index, item.put())) && item && SUCCEEDED(item->get_Kind(&kind)) &&
           kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
}

// Leaves in the runtime's menu only what the core's rule keeps, without separators at
// either end or side by side; an empty menu is not shown.
void filter_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    shell::MenuTarget where;
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target) {
        BOOL editable = FALSE, selection = FALSE;
        target->get_IsEditable(&editable);
        target->get_HasSelection(&selection);
        where = {editable != FALSE, selection != FALSE};
    }
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.put())) || !items) {
        args->put_Handled(TRUE);
        return;
    }
    UINT32 count = 0;
    items->get_Count(&count);
    for (UINT32 i = count; i-- > 0;) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) continue;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        item->get_Kind(&kind);
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) continue;
        LPWSTR raw = nullptr;
        item->get_Name(&raw);
        CoTaskString name(raw);
        const auto entry = name ? menu_entry(name.get()) : shell::MenuEntry::other;
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU || !shell::keep_menu_entry(entry, where))
            items->RemoveValueAtIndex(i);
    }
    items->get_Count(&count);
    for (UINT32 i = count; i-- > 0;) {
        const bool last = i + 1 == count;
        if (is_separator(items.get(), i) && (i == 0 || last || is_separator(items.get(), i + 1))) {
            items->RemoveValueAtIndex(i);
            --count;
        }
    }
    if (count == 0) args->put_Handled(TRUE);  // handled, and nothing shown
}

// The address of the document that posted a message, as the runtime reports it.
std::string message_source(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw = nullptr;
    const HRESULT hr = args->get_Source(&raw);
    CoTaskString source(raw);
    return SUCCEEDED(hr) && source ? narrow(source.get()) : std::string();
}

// The message's text; empty when the page posted something other than a string.
std::u16string message_text(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw = nullptr;
    const HRESULT hr = args->TryGetWebMessageAsString(&raw);
    CoTaskString text(raw);
    if (FAILED(hr) || !text) return {};
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return std::u16string(reinterpret_cast<const char16_t*>(text.get()));
}

// A request held open by its deferral until its response is made. Touched, and
// released, on the UI thread only; workers carry it as a raw pointer and hand it back.
struct Pending {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
};

}  // namespace

std::wstring user_data_folder(const std::string& identifier) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    CoTaskString base(raw);
    if (FAILED(hr) || !base) return {};
    return std::wstring(base.get()) + L"\\" + widen(identifier);
}

std::unique_ptr<WebViewHost> WebViewHost::start(const Loader& loader, MainWindow& window,
                                                std::shared_ptr<startup::HostCore> core, UiDispatcher& ui,
                                                WebViewSetup setup, std::function<void(std::string)> fail) {
    std::unique_ptr<WebViewHost> host(new WebViewHost());
    host->window_ = &window;
    host->core_ = std::move(core);
    host->ui_ = &ui;
    host->setup_ = std::move(setup);
    host->fail_ = std::move(fail);

    WebViewHost* self = host.get();
    std::weak_ptr<bool> alive = host->alive_;
    auto options = make_com<EnvironmentOptions>(host->setup_.browser_arguments);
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
    window.on_focus = [self] {
        if (self->controller_) self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    };
    return host;
}

WebViewHost::~WebViewHost() {
    *alive_ = false;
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
    const HRESULT hr = environment_->CreateCoreWebView2Controller(window_->hwnd(), done.get());
    if (FAILED(hr)) fail_("cannot create the WebView2 controller: " + hresult_text(hr));
}

void WebViewHost::fit_to_window() {
    if (controller_) controller_->put_Bounds(window_->client_rect());
}

void WebViewHost::on_controller(ComPtr<ICoreWebView2Controller> controller) {
    controller_ = std::move(controller);
    HRESULT hr = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(hr) || !webview_) {
        fail_("cannot reach the WebView2 of the controller: " + hresult_text(hr));
        return;
    }
    fit_to_window();
    controller_->put_IsVisible(TRUE);

    // Zoom keys (Ctrl with +, - or the wheel) stay off, and so do the developer tools
    // (F12, Ctrl+Shift+I, "Inspect" in the context menu), which the runtime enables by
    // default.
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
        settings->put_IsZoomControlEnabled(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
        // The page's alerts are drawn by the host (below), not by the runtime.
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    }

    auto on_dialog = callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* raw) -> HRESULT {
            if (!raw) return E_POINTER;
            auto args = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(raw);
            ComPtr<ICoreWebView2Deferral> deferral;
            if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
                show_script_dialog(args, {});  // here and now, then
                return S_OK;
            }
            // Shown once the runtime's event has returned; the page's script waits for
            // the deferral.
            std::weak_ptr<bool> alive = alive_;
            ui_->post([this, alive, args = std::move(args), deferral = std::move(deferral)]() mutable {
                if (alive.expired()) {
                    deferral->Complete();
                    return;
                }
                show_script_dialog(args, deferral);
            });
            return S_OK;
        });
    EventRegistrationToken token{};
    hr = webview_->add_ScriptDialogOpening(on_dialog.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the page's dialogs: " + hresult_text(hr));
        return;
    }

    // Context menus as in a desktop application (runtimes that report them).
    if (auto menus = webview_.query<ICoreWebView2_11>()) {
        auto on_menu = callback<ICoreWebView2ContextMenuRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
                if (!args) return E_POINTER;
                filter_context_menu(args);
                return S_OK;
            });
        menus->add_ContextMenuRequested(on_menu.get(), &token);
    }

    auto on_request = callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            return this->on_request(args);
        });
    hr = webview_->add_WebResourceRequested(on_request.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot route the application's requests: " + hresult_text(hr));
        return;
    }
    const std::wstring filter = widen(core_->origins.page) + L"/*";
    hr = webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) {
        fail_("cannot route the application's requests: " + hresult_text(hr));
        return;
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
        return;
    }
    watch_frames();

    // A failed renderer or browser process is the shell's to handle.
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
        return;
    }

    // What may take the window away from the page is the core's rule: the page's own
    // navigations go on, a history step never leaves the app's origin, no new window
    // opens, and nothing dragged in from another program is taken.
    if (auto drops = controller_.query<ICoreWebView2Controller4>())
        drops->put_AllowExternalDrop(shell::may_drop(false) ? TRUE : FALSE);
    auto on_navigation = callback<ICoreWebView2NavigationStartingEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            LPWSTR raw = nullptr;
            const HRESULT got = args->get_Uri(&raw);
            CoTaskString uri(raw);
            const std::string url = SUCCEEDED(got) && uri ? narrow(uri.get()) : std::string();
            if (!shell::may_navigate({url, navigation_cause(args)}, core_->origins.page)) args->put_Cancel(TRUE);
            return S_OK;
        });
    hr = webview_->add_NavigationStarting(on_navigation.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the window's navigations: " + hresult_text(hr));
        return;
    }
    auto on_new_window = callback<ICoreWebView2NewWindowRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            // Handled, and no window given: none opens.
            return args->put_Handled(shell::may_open_window() ? FALSE : TRUE);
        });
    hr = webview_->add_NewWindowRequested(on_new_window.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot watch the window's new-window requests: " + hresult_text(hr));
        return;
    }

    // The page is opened once every script is registered, so that its first document
    // already has the bridge.
    scripts_pending_ = setup_.scripts.size();
    std::weak_ptr<bool> alive = alive_;
    for (const auto& script : setup_.scripts) {
        auto added = callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, alive](HRESULT result, LPCWSTR) -> HRESULT {
                if (alive.expired()) return S_OK;
                if (FAILED(result)) {
                    fail_("cannot install the bridge script: " + hresult_text(result));
                    return S_OK;
                }
                if (--scripts_pending_ == 0) navigate_when_scripts_are_in();
                return S_OK;
            });
        hr = webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
        if (FAILED(hr)) {
            fail_("cannot install the bridge script: " + hresult_text(hr));
            return;
        }
    }
    // The scripts are in the web view now; keep no copy of the key.
    for (auto& script : setup_.scripts) SecureZeroMemory(script.data(), script.size() * sizeof(wchar_t));
    setup_.scripts.clear();
    if (scripts_pending_ == 0) navigate_when_scripts_are_in();
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::navigate_when_scripts_are_in() {
    const HRESULT hr = webview_->Navigate(setup_.page_url.c_str());
    if (FAILED(hr)) fail_("cannot open the page: " + hresult_text(hr));
}

HRESULT WebViewHost::on_request(ICoreWebView2WebResourceRequestedEventArgs* raw_args) {
    if (!raw_args) return E_POINTER;
    auto args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(raw_args);
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
    LPWSTR raw_uri = nullptr;
    const HRESULT hr = request->get_Uri(&raw_uri);
    CoTaskString uri(raw_uri);
    if (FAILED(hr) || !uri) return S_OK;
    std::string url = narrow(uri.get());

    if (under_origin(url, core_->origins.page)) serve_page(std::move(args), std::move(url));
    // Anything else is not the host's: the web view goes on as it would without it.
    return S_OK;
}

namespace {

// UI thread: makes the response and completes the request.
void respond(ICoreWebView2Environment* environment, Pending& pending, const config::PageResponse& reply) {
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        SHCreateMemStream(reply.body.empty() ? nullptr : reply.body.data(), static_cast<UINT>(reply.body.size())));
    const std::wstring headers = header_block(reply.headers);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (environment && SUCCEEDED(environment->CreateWebResourceResponse(
                           body.get(), reply.status, reason_phrase(reply.status), headers.c_str(), response.put())))
        pending.args->put_Response(response.get());
    // Without a deferral (none could be had) the request ends when the handler returns.
    if (pending.deferral) pending.deferral->Complete();
}

}  // namespace

void WebViewHost::serve_page(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args, std::string url) {
    auto pending = std::make_unique<Pending>(Pending{std::move(args), {}});
    if (FAILED(pending->args->GetDeferral(pending->deferral.put())) || !pending->deferral) {
        // Without a deferral the response has to be made here and now.
        respond(environment_.get(), *pending, core_->serve_page(url));
        return;
    }
    // Resolving, decoding and typing run on a worker; the worker only carries the
    // request, which the UI thread takes back, so COM is touched on the UI thread only.
    UiDispatcher* ui = ui_;
    auto environment = environment_.get();
    std::weak_ptr<bool> alive = alive_;
    Pending* held = pending.release();
    core_->runner->post([core = core_, ui, held, environment, alive, url = std::move(url)] {
        auto reply = core->serve_page(url);
        ui->post([held, environment, alive, reply = std::move(reply)] {
            std::unique_ptr<Pending> pending(held);
            if (!alive.expired()) respond(environment, *pending, reply);
        });
    });
}

void WebViewHost::show_script_dialog(const ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>& args,
                                     const ComPtr<ICoreWebView2Deferral>& deferral) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    args->get_Kind(&kind);
    LPWSTR raw = nullptr;
    args->get_Message(&raw);
    CoTaskString message(raw);
    const wchar_t* text = message ? message.get() : L"";
    const std::wstring title = widen(core_->context.config.product_name);
    HWND owner = window_ ? window_->hwnd() : nullptr;
    bool accept = false;
    switch (kind) {
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
            MessageBoxW(owner, text, title.c_str(), MB_OK | MB_ICONINFORMATION);
            accept = true;
            break;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
            accept = MessageBoxW(owner, text, title.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
            break;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
            accept = true;  // nothing of the page's is kept: it may go
            break;
        default: break;  // a prompt (which the page never shows) is cancelled
    }
    // The key that closed the dialog (Enter, Escape, Space) is released after the
    // dialog has gone: its release goes to the window, not to the page, which would
    // otherwise take it for a key of its own (a search run again). The web view gets
    // the focus back once the key is up (or after a second at most).
    if (owner) SetFocus(owner);
    for (int waited = 0; waited < 1000; waited += 10) {
        const bool held =
            (GetAsyncKeyState(VK_RETURN) | GetAsyncKeyState(VK_ESCAPE) | GetAsyncKeyState(VK_SPACE)) & 0x8000;
        if (!held) break;
        Sleep(10);
    }
    if (accept) args->Accept();
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (deferral) deferral->Complete();
}

HRESULT WebViewHost::reload() { return webview_ ? webview_->Reload() : E_UNEXPECTED; }

void WebViewHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args, std::uint32_t frame) {
    // The origin is the one of the document the runtime says posted the message; the
    // page cannot name it. A document without one (about:, data:, sandboxed) is foreign.
    const std::string source = message_source(args);
    bridge::CommandCall call = transport::call_from_message(message_text(args), std::string(shell::origin_of(source)));
    std::weak_ptr<bool> alive = alive_;
    // The answer is written as its message on the worker; the UI thread only posts it,
    // to the document or frame that called.
    transport::carry_call(
        *core_->registry, *ui_, std::move(call),
        [](const bridge::CommandAnswer& answer) { return widen(transport::answer_message(answer)); },
        [this, alive, frame](const std::wstring& message) {
            if (!alive.expired()) post_answer(frame, message);
        });
    // A wrong key: never answered, and there is nothing to finish.
}

void WebViewHost::post_answer(std::uint32_t frame, const std::wstring& message) {
    if (frame == 0) {
        if (webview_) webview_->PostWebMessageAsString(message.c_str());
        return;
    }
    // A frame that went away meanwhile gets nothing, as a document that did.
    const auto found = frames_.find(frame);
    if (found != frames_.end()) found->second->PostWebMessageAsString(message.c_str());
}

void WebViewHost::watch_frames() {
    // Frames of the page post their calls to frame objects of their own (runtimes that
    // report frames); the top document's watch above does not see them.
    auto frames = webview_.query<ICoreWebView2_4>();
    if (!frames) return;
    std::weak_ptr<bool> alive = alive_;
    auto on_frame = callback<ICoreWebView2FrameCreatedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
            if (!args || alive.expired()) return S_OK;
            ComPtr<ICoreWebView2Frame> frame;
            if (FAILED(args->get_Frame(frame.put())) || !frame) return S_OK;
            auto messages = frame.query<ICoreWebView2Frame2>();
            if (!messages) return S_OK;
            const std::uint32_t id = ++last_frame_;
            EventRegistrationToken token{};
            auto on_message = callback<ICoreWebView2FrameWebMessageReceivedEventHandler>(
                [this, alive, id](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
                    if (!message) return E_POINTER;
                    if (!alive.expired()) this->on_message(message, id);
                    return S_OK;
                });
            if (FAILED(messages->add_WebMessageReceived(on_message.get(), &token))) return S_OK;
            auto on_gone = callback<ICoreWebView2FrameDestroyedEventHandler>(
                [this, alive, id](ICoreWebView2Frame*, IUnknown*) -> HRESULT {
                    if (!alive.expired()) frames_.erase(id);
                    return S_OK;
                });
            frame->add_Destroyed(on_gone.get(), &token);
            frames_.emplace(id, std::move(messages));
            return S_OK;
        });
    EventRegistrationToken token{};
    frames->add_FrameCreated(on_frame.get(), &token);
}

}  // namespace cdm::win
