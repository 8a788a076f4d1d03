#include "platform/linux/web_extension/call_message.hpp"

#include <cstring>
#include <utility>

namespace cdm::gtk::call_message {
namespace {

using OwnedValue = ObjectRef<JSCValue>;

// The type of a call message's parameters: the origin, then the body.
const GVariantType* call_type() { return G_VARIANT_TYPE("(say)"); }

void delete_string(gpointer text) { delete static_cast<std::string*>(text); }

}  // namespace

OwnedBytes body_bytes(JSCValue* body) {
    if (!body) return nullptr;
    if (jsc_value_is_string(body)) return OwnedBytes(jsc_value_to_string_as_bytes(body));
    if (jsc_value_is_typed_array(body)) {
        // A DataView counts as a typed array of bytes here.
        const gsize size = jsc_value_typed_array_get_size(body);
        const gpointer data = jsc_value_typed_array_get_data(body, nullptr);
        return OwnedBytes(g_bytes_new(size ? data : nullptr, size));
    }
    if (jsc_value_is_array_buffer(body)) {
        gsize size = 0;
        const gpointer data = jsc_value_array_buffer_get_data(body, &size);
        return OwnedBytes(g_bytes_new(size ? data : nullptr, size));
    }
    return nullptr;
}

std::string document_origin(JSCContext* context) {
    // The window's own "origin" is the serialisation of the document's origin. It is
    // read before any script of the document has run, so it is the engine's value.
    const auto global = OwnedValue::adopt(jsc_context_get_global_object(context));
    const auto origin = OwnedValue::adopt(jsc_value_object_get_property(global.get(), "origin"));
    if (!origin || !jsc_value_is_string(origin.get())) return "null";
    const OwnedString text(jsc_value_to_string(origin.get()));
    if (!text || !g_utf8_validate(text.get(), -1, nullptr)) return "null";
    return text.get();
}

OwnedVariant call_parameters(const std::string& origin, GBytes* body) {
    GVariant* bytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, body, TRUE);
    GVariant* children[] = {
        g_variant_new_string(
            g_utf8_validate(origin.data(), static_cast<gssize>(origin.size()), nullptr) ? origin.c_str() : "null"),
        bytes};
    return OwnedVariant(g_variant_ref_sink(g_variant_new_tuple(children, 2)));
}

std::optional<ReceivedCall> peek_call(GVariant* parameters) {
    if (!parameters || !g_variant_is_of_type(parameters, call_type())) return std::nullopt;
    // The children of a tuple are views into its data: nothing is copied, and what they
    // point at lives as long as the tuple.
    ReceivedCall call;
    const OwnedVariant origin(g_variant_get_child_value(parameters, 0));
    call.origin = g_variant_get_string(origin.get(), nullptr);
    const OwnedVariant body(g_variant_get_child_value(parameters, 1));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(body.get(), &size, 1));
    if (data) call.body = std::string_view(data, size);
    return call;
}

OwnedVariant answer_parameters(std::string text) {
    auto* held = new std::string(std::move(text));
    return OwnedVariant(g_variant_ref_sink(
        g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, held->data(), held->size(), TRUE, delete_string, held)));
}

OwnedBytes read_answer(GVariant* parameters) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) return nullptr;
    return OwnedBytes(g_variant_get_data_as_bytes(parameters));
}

}  // namespace cdm::gtk::call_message
