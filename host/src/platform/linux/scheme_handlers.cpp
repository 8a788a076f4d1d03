#include "platform/linux/scheme_handlers.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/app_identity.hpp"
#include "page/page_resolver.hpp"
#include "platform/linux/scheme_reply.hpp"
#include "transport/call_path.hpp"
#include "transport/wire_format.hpp"

namespace cdm::gtk {
namespace {

spine::Spine& spine_of(gpointer data) { return *static_cast<spine::Spine*>(data); }

// Page scheme. The UI thread hands the request to the spine; resolving, decoding and
// typing run on a worker; the reply comes back to the UI thread.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto pending = std::make_shared<PendingRequest>(request);
    spine_of(data).carry_page(webkit_uri_scheme_request_get_uri(request), [pending](const base::Reply& reply) {
        if (auto taken = pending->take()) finish_request(taken, reply);
    });
}

std::string header_value(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// The body as one string, read straight into place: the engine hands it over as a
// memory stream, which says its size, so the string is allocated once. The call's line
// is checked first: a call with a wrong key is dropped (nothing) before the rest of its
// body is read or room is made for it.
std::optional<std::string> read_body(WebKitURISchemeRequest* request, spine::Spine& spine) {
    std::string body;
    auto stream = ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return spine.admits({}) ? std::optional<std::string>(std::move(body)) : std::nullopt;
    goffset size = -1;
    if (G_IS_SEEKABLE(stream.get()) && g_seekable_can_seek(G_SEEKABLE(stream.get()))) {
        GSeekable* seekable = G_SEEKABLE(stream.get());
        if (g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) {
            size = g_seekable_tell(seekable);
            if (!g_seekable_seek(seekable, 0, G_SEEK_SET, nullptr, nullptr)) size = -1;
        }
    }
    constexpr std::size_t chunk = std::size_t{16} * 1024;
    bool admitted = false;
    std::size_t used = 0;
    std::size_t scanned = 0;  // of the bytes read, those known to hold no line feed
    for (;;) {
        if (used == body.size()) body.resize(std::max(body.capacity(), used + chunk));
        const gssize got = g_input_stream_read(stream.get(), body.data() + used, body.size() - used, nullptr, nullptr);
        const bool ended = got <= 0;
        if (!ended) used += static_cast<std::size_t>(got);
        if (!admitted) {
            const std::string_view read(body.data(), used);
            if (read.find('\n', scanned) == std::string_view::npos && !ended) {
                scanned = used;
                continue;
            }
            const auto line = transport::peek_call_line(read);
            if (!spine.admits(line ? std::string_view(line->key) : std::string_view())) return std::nullopt;
            admitted = true;
            // One byte more than the body, for the read that finds its end.
            if (size > 0 && static_cast<std::size_t>(size) + 1 > body.size())
                body.reserve(static_cast<std::size_t>(size) + 1);
        }
        if (ended) break;
    }
    body.resize(used);
    return body;
}

// Transport scheme. The UI thread only gathers the call's fields and hands the call
// to the core's call path; the answer's reply is made on the worker that answered and
// finishes the request back on the UI thread.
void carry_call(WebKitURISchemeRequest* request, gpointer data) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);

    auto pending = std::make_shared<PendingRequest>(request);
    auto body = read_body(request, spine_of(data));
    // A wrong key: never answered. Finish the request now, without an answer and
    // without CORS headers, so it does not stay open.
    if (!body) {
        finish_request(pending->take(), transport::dropped_reply());
        return;
    }
    // The engine sets Origin; page script cannot. Absent or "null" is not local.
    bridge::CommandCall call = transport::call_from_request(std::move(*body), header_value(headers, "Origin"));
    std::string origin = call.origin;
    const auto outcome = spine_of(data).carry_call(
        std::move(call),
        [origin = std::move(origin)](const bridge::CommandAnswer& answer) {
            return transport::answer_reply(answer, origin);
        },
        [pending](const base::Reply& reply) { finish_request(pending->take(), reply); });
    // A wrong key: never answered. Finish the request now, without an answer and
    // without CORS headers, so it does not stay open.
    if (outcome == bridge::DispatchResult::dropped) finish_request(pending->take(), transport::dropped_reply());
}

}  // namespace

void register_host_schemes(WebKitWebContext* context, spine::Spine& spine) {
    const std::string page(base::page_scheme);
    const std::string transport(base::ipc_scheme);
    webkit_web_context_register_uri_scheme(context, page.c_str(), serve_page, &spine, nullptr);
    webkit_web_context_register_uri_scheme(context, transport.c_str(), carry_call, &spine, nullptr);
}

}  // namespace cdm::gtk
