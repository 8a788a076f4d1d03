// Routing and serving of the page's requests (WebResourceRequested): each is held by
// its deferral while a worker of the pool resolves, decodes and types the page; the
// response is made and the deferral completed back on the UI thread.
#include <windows.h>

#include <shlwapi.h>

#include <memory>
#include <string>
#include <utility>

#include "base/app_identity.hpp"
#include "os/windows/win32.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/http_text.hpp"
#include "platform/windows/view_rules.hpp"
#include "platform/windows/webview_host.hpp"

namespace cdm::win {

using os::win32::narrow;

namespace {

// A request held open by its deferral until its response is made. Touched, and
// released, on the UI thread only; workers carry it as a raw pointer and hand it back.
struct Pending {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
};

// UI thread: makes the response and completes the request.
void respond(ICoreWebView2Environment* environment, Pending& pending, const page::PageResponse& reply) {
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

    if (base::under_origin(url, core_->origins.page)) serve_page(std::move(args), std::move(url));
    // Anything else is not the host's: the web view goes on as it would without it.
    return S_OK;
}

void WebViewHost::serve_page(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args, std::string url) {
    auto pending = std::make_unique<Pending>(Pending{std::move(args), {}});
    if (FAILED(pending->args->GetDeferral(pending->deferral.put())) || !pending->deferral) {
        // Without a deferral the response has to be made here and now.
        respond(environment_.get(), *pending, core_->serve_page(url));
        return;
    }
    // Resolving, decoding and typing run on a worker; the worker only carries the
    // request, which the UI thread takes back, so COM is touched on the UI thread only.
    transport::UiDispatcher* ui = ui_;
    auto environment = environment_.get();
    std::weak_ptr<bool> alive = alive_;
    Pending* held = pending.release();
    core_->pool->post([core = core_, ui, held, environment, alive, url = std::move(url)] {
        auto reply = core->serve_page(url);
        ui->post([held, environment, alive, reply = std::move(reply)] {
            std::unique_ptr<Pending> pending(held);
            if (!alive.expired()) respond(environment, *pending, reply);
        });
    });
}

}  // namespace cdm::win
