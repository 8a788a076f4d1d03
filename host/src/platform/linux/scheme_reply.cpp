/*
 * Copies a finished reply's body, status and headers into a WebKit response and completes the
 * scheme request with it.
 */
#include "platform/linux/scheme_reply.hpp"

#include <libsoup/soup.h>

#include <strings.h>

#include <utility>

namespace cdm::gtk {
namespace {

using OwnedHeaders = Owned<SoupMessageHeaders, soup_message_headers_unref>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;

}  // namespace

void finish_request(const ObjectRef<WebKitURISchemeRequest>& request, const base::Reply& reply) {
    // carry_call passes the result of take() without testing it, so an empty reference is accepted
    // here and ignored.
    if (!request) return;
    // g_bytes_new copies the body, so the stream can still be read after the caller's reply is
    // gone.
    OwnedBytes bytes(g_bytes_new(reply.body.data(), reply.body.size()));
    auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = ObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(reply.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
    OwnedHeaders headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& header : reply.headers) {
        soup_message_headers_append(headers.get(), header.name.c_str(), header.value.c_str());
        // Header names ignore case, so "content-type" matches too. The response keeps its content
        // type apart from the header list, so it is set as well as appended.
        if (strcasecmp(header.name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), header.value.c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
}

}  // namespace cdm::gtk
