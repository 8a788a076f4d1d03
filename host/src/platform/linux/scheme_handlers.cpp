#include "platform/linux/scheme_handlers.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/app_identity.hpp"
#include "config/page_resolver.hpp"
#include "platform/linux/scheme_reply.hpp"
#include "transport/call_path.hpp"
#include "transport/wire_format.hpp"

namespace cdm::gtk {
namespace {

using CorePtr = std::shared_ptr<startup::HostCore>;

// What each scheme handler is registered with.
struct Host {
    CorePtr core;
    UiDispatcher* ui;
};

const Host& host_of(gpointer data) { return *static_cast<Host*>(data); }

void release_host(gpointer data) { delete static_cast<Host*>(data); }

// Page scheme. The UI thread hands the request to a task; resolving, decoding and
// typing run on a worker; the reply comes back to the UI thread.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    const Host& host = host_of(data);
    auto pending = std::make_shared<PendingRequest>(request);
    std::string url = webkit_uri_scheme_request_get_uri(request);
    host.core->runner->post([core = host.core, ui = host.ui, pending, url = std::move(url)] {
        reply_on_ui_thread(*ui, pending, core->serve_page(url));
    });
}

std::string header_value(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    auto stream = ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    std::uint8_t chunk[16 * 1024];
    for (;;) {
        const gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) break;
        body.insert(body.end(), chunk, chunk + got);
    }
    return body;
}

// Transport scheme. The UI thread only gathers the call's fields and hands the call
// to the core's call path; the answer's reply is made on the worker that answered and
// finishes the request back on the UI thread.
void carry_call(WebKitURISchemeRequest* request, gpointer data) {
    const Host& host = host_of(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);

    // The engine sets Origin; page script cannot. Absent or "null" is not local.
    bridge::CommandCall call = transport::call_from_request(read_body(request), header_value(headers, "Origin"));

    auto pending = std::make_shared<PendingRequest>(request);
    std::string origin = call.origin;
    const auto outcome = transport::carry_call(
        *host.core->registry, *host.ui, std::move(call),
        [origin = std::move(origin)](bridge::CommandAnswer answer) { return transport::answer_reply(answer, origin); },
        [pending](Reply reply) { finish_request(pending->take(), reply); });
    // A wrong key: never answered. Finish the request now, without an answer and
    // without CORS headers, so it does not stay open.
    if (outcome == bridge::DispatchResult::dropped) finish_request(pending->take(), transport::dropped_reply());
}

}  // namespace

void register_host_schemes(WebKitWebContext* context, std::shared_ptr<startup::HostCore> core, UiDispatcher& ui) {
    const std::string page(config::page_scheme);
    const std::string transport(config::ipc_scheme);
    webkit_web_context_register_uri_scheme(context, page.c_str(), serve_page, new Host{core, &ui}, release_host);
    webkit_web_context_register_uri_scheme(context, transport.c_str(), carry_call, new Host{std::move(core), &ui},
                                           release_host);
}

}  // namespace cdm::gtk
