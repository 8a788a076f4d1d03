// Routing and serving of the page's requests (WebResourceRequested): each is held by
// its deferral while the spine has the page resolved, decoded and typed on a worker;
// the response is made and the deferral completed back on the UI thread.
#include <windows.h>

#include <shlwapi.h>

#include <memory>
#include <string>
#include <utility>

#include "os/windows/win32.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/http_text.hpp"
#include "platform/windows/view_rules.hpp"
#include "platform/windows/webview_host.hpp"

namespace cdm::win {

using os::win32::narrow;

namespace {

// A request held open by its deferral until its response is made. Touched, and
// released, on the UI thread only.
struct Pending {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
};

// UI thread: gives the request the reply as its response.
HRESULT give(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
             const base::Reply& reply) {
    if (!environment) return E_UNEXPECTED;
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        SHCreateMemStream(reply.body.empty() ? nullptr : reply.body.data(), static_cast<UINT>(reply.body.size())));
    if (!body) return E_OUTOFMEMORY;
    const std::wstring headers = header_block(reply.headers);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT hr = environment->CreateWebResourceResponse(body.get(), reply.status, reason_phrase(reply.status),
                                                              headers.c_str(), response.put());
    if (FAILED(hr)) return hr;
    return args->put_Response(response.get());
}

// UI thread: makes the response and completes the request. A response the view will
// not take is said on the error stream and replaced by an empty server error, so the
// page's request fails instead of waiting; the request is completed either way.
void respond(const spine::Spine& spine, ICoreWebView2Environment* environment, Pending& pending,
             const base::Reply& reply) {
    if (const HRESULT hr = give(environment, pending.args.get(), reply); FAILED(hr)) {
        spine.undelivered_page(hresult_text(hr));
        base::Reply error;
        error.status = 500;
        give(environment, pending.args.get(), error);
    }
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

    if (spine_->is_app_address(url)) serve_page(std::move(args), std::move(url));
    // Anything else is not the host's: the web view goes on as it would without it.
    return S_OK;
}

void WebViewHost::serve_page(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args, std::string url) {
    auto pending = std::make_shared<Pending>(Pending{std::move(args), {}});
    if (FAILED(pending->args->GetDeferral(pending->deferral.put())) || !pending->deferral) {
        // Without a deferral the response has to be made here and now.
        respond(*spine_, environment_.get(), *pending, spine_->core().serve_page(url));
        return;
    }
    // The request stays on the UI thread, where the spine delivers the page; the
    // environment is the host's, used only while the host lives.
    ICoreWebView2Environment* environment = environment_.get();
    const spine::Spine* spine = spine_;
    spine_->carry_page(std::move(url),
                       [pending, spine, environment, alive = std::weak_ptr<bool>(alive_)](const base::Reply& reply) {
                           if (!alive.expired()) respond(*spine, environment, *pending, reply);
                       });
}

}  // namespace cdm::win
