// The messages that carry bridge calls between the web process and the window's
// process, and the page-side values they are made from.
//
// The web process's extension installs one function in every document, in the page's
// script world, as a read-only, hidden property of the window (transport_property):
//   transport(body, onAnswer)
// body is the call as the transport scheme's request body has it (the call's line, a
// line feed, then the JSON text, or a Uint8Array holding the line and the raw bytes);
// onAnswer runs once with the answer's text "<callback id> <JSON value>", or with null
// when the host dropped the call. The extension sends the call as a user message named
// call_message whose parameters are (origin, body): the origin of the calling
// document as the web process knows it, and the body's bytes. The host answers with
// the message's reply, named answer_message, whose parameters are the answer's bytes,
// or none for a dropped call.
//
// GLib and JavaScriptCore only, no WebKit: the window's process and the extension
// both use it, and the tests run it on its own.
#pragma once

#include <glib.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/glib_ptr.hpp"

namespace cdm::gtk::call_message {

inline constexpr const char* transport_property = "__cdmBridgeTransport";
inline constexpr const char* call_message = "cdm-bridge-call";
inline constexpr const char* answer_message = "cdm-bridge-answer";

using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedVariant = Owned<GVariant, g_variant_unref>;

// The body's bytes: a string as UTF-8, a typed array or DataView as the bytes it
// looks at, an ArrayBuffer whole. Nothing for any other value.
OwnedBytes body_bytes(JSCValue* body);

// The origin of the document whose global object a context has, as that document
// reports it ("null" for an opaque origin, or when it reports none).
std::string document_origin(JSCContext* context);

// The parameters of a call message (a new reference, not floating).
OwnedVariant call_parameters(const std::string& origin, GBytes* body);

// A call message's parameters read in place (valid while they are); nothing when they
// are not (origin, body).
struct ReceivedCall {
    std::string_view origin;
    std::string_view body;
};
std::optional<ReceivedCall> peek_call(GVariant* parameters);

// The parameters of an answer's reply (a new reference, not floating). The text is
// taken over without a copy.
OwnedVariant answer_parameters(std::string text);

// An answer's bytes from its reply's parameters; nothing for a dropped call or
// parameters of another form.
OwnedBytes read_answer(GVariant* parameters);

}  // namespace cdm::gtk::call_message
