#include "platform/windows/webview_host.hpp"

#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdint>
#include <cwchar>
#include <utility>

#include "config/page_resolver.hpp"
#include "platform/windows/com_callback.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/wide.hpp"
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

std::vector<std::uint8_t> read_all(IStream* stream) {
    std::vector<std::uint8_t> bytes;
    if (!stream) return bytes;
    std::uint8_t chunk[16 * 1024];
    for (;;) {
        ULONG got = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
        if (got) bytes.insert(bytes.end(), chunk, chunk + got);
        if (FAILED(hr) || hr == S_FALSE || got == 0) break;
    }
    return bytes;
}

bool under_origin(std::string_view url, std::string_view origin) {
    if (!url.starts_with(origin)) return false;
    const std::string_view rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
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
    }

    EventRegistrationToken token{};
    auto on_request = callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            return this->on_request(args);
        });
    hr = webview_->add_WebResourceRequested(on_request.get(), &token);
    if (FAILED(hr)) {
        fail_("cannot route the application's requests: " + hresult_text(hr));
        return;
    }
    for (const std::string* origin : {&core_->origins.page, &core_->origins.transport}) {
        const std::wstring filter = widen(*origin) + L"/*";
        hr = webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(hr)) {
            fail_("cannot route the application's requests: " + hresult_text(hr));
            return;
        }
    }

    // The window shows the application's own page only: a navigation elsewhere (a
    // link, a history step, a file dropped onto the view) is cancelled, and a page
    // asking for a new window gets none.
    auto on_navigation = callback<ICoreWebView2NavigationStartingEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            if (!args) return E_POINTER;
            LPWSTR raw = nullptr;
            const HRESULT got = args->get_Uri(&raw);
            CoTaskString uri(raw);
            if (FAILED(got) || !uri || !under_origin(narrow(uri.get()), core_->origins.page)) args->put_Cancel(TRUE);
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
            return args->put_Handled(TRUE);  // handled, and no window given: none opens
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

    if (under_origin(url, core_->origins.page))
        serve_page(std::move(args), std::move(url));
    else if (under_origin(url, core_->origins.transport))
        carry_call(std::move(args), std::move(request));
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

void WebViewHost::carry_call(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args,
                             ComPtr<ICoreWebView2WebResourceRequest> request) {
    // The engine sets Origin; page script cannot. Absent or "null" is not local.
    std::string caller;
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(request->get_Headers(headers.put())) && headers) {
        LPWSTR raw = nullptr;
        const HRESULT hr = headers->GetHeader(L"Origin", &raw);
        CoTaskString origin(raw);
        if (SUCCEEDED(hr) && origin) caller = narrow(origin.get());
    }
    ComPtr<IStream> content;
    std::vector<std::uint8_t> body;
    if (SUCCEEDED(request->get_Content(content.put())) && content) body = read_all(content.get());
    bridge::CommandCall call = transport::call_from_request(std::move(body), std::move(caller));

    auto pending = std::make_unique<Pending>(Pending{std::move(args), {}});
    if (FAILED(pending->args->GetDeferral(pending->deferral.put())) || !pending->deferral) return;
    UiDispatcher* ui = ui_;
    auto environment = environment_.get();
    std::weak_ptr<bool> alive = alive_;
    const std::string origin = call.origin;
    Pending* held = pending.release();
    const auto outcome = core_->registry->dispatch(
        std::move(call), [ui, held, environment, alive, origin](bridge::CommandAnswer answer) {
            ui->post([held, environment, alive, reply = transport::answer_reply(answer, origin)] {
                std::unique_ptr<Pending> pending(held);
                if (!alive.expired()) respond(environment, *pending, reply);
            });
        });
    // A wrong key: never answered. Finish the request now, without an answer and
    // without CORS headers, so it does not stay open.
    if (outcome == bridge::DispatchResult::dropped) {
        std::unique_ptr<Pending> dropped(held);
        respond(environment_.get(), *dropped, transport::dropped_reply());
    }
}

}  // namespace cdm::win
