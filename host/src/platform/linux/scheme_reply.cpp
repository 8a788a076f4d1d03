#include "platform/linux/scheme_reply.hpp"

#include <libsoup/soup.h>

#include <strings.h>

#include <mutex>
#include <utility>
#include <vector>

namespace cdm::gtk {
namespace {

using OwnedHeaders = Owned<SoupMessageHeaders, soup_message_headers_unref>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;

struct QueuedReply {
    ObjectRef<WebKitURISchemeRequest> request;
    Reply reply;
};

// Replies waiting for the UI thread. One idle source drains them all, so a burst of
// answers costs the UI thread one wake-up, not one per answer.
std::mutex g_queue_mutex;
std::vector<std::unique_ptr<QueuedReply>> g_queue;

gboolean drain_queue(gpointer) {
    std::vector<std::unique_ptr<QueuedReply>> batch;
    {
        std::lock_guard lock(g_queue_mutex);
        batch.swap(g_queue);
    }
    for (auto& queued : batch) finish_request(queued->request, queued->reply);
    return G_SOURCE_REMOVE;  // the requests' last references go here, on the UI thread
}

}  // namespace

void finish_request(const ObjectRef<WebKitURISchemeRequest>& request, const Reply& reply) {
    if (!request) return;
    OwnedBytes bytes(g_bytes_new(reply.body.data(), reply.body.size()));
    auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = ObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(reply.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
    OwnedHeaders headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& header : reply.headers) {
        soup_message_headers_append(headers.get(), header.name.c_str(), header.value.c_str());
        if (strcasecmp(header.name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), header.value.c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
}

void reply_on_ui_thread(const PendingHandle& pending, Reply reply) {
    if (!pending) return;
    auto request = pending->take();
    if (!request) return;
    auto queued = std::make_unique<QueuedReply>(QueuedReply{std::move(request), std::move(reply)});
    bool first = false;
    {
        std::lock_guard lock(g_queue_mutex);
        first = g_queue.empty();
        g_queue.push_back(std::move(queued));
    }
    // Always queued, also from the UI thread itself, so a reply never re-enters the
    // handler that raised the request. Only the first reply of a batch wakes the loop.
    if (first) g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, nullptr, nullptr);
}

}  // namespace cdm::gtk
