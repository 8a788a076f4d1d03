/*
 * Fills the tokens of the embedded script in one pass from left to right. Each round copies the
 * text before the nearest token, appends that token's value and moves the template view past the
 * token, so inserted values are never searched.
 */
#include "transport/bridge_script.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// The bridge script as the build embeds it (transport/bridge_script.js).
namespace cdm::embedded {
extern const std::uint8_t bridge_script_js[];
extern const std::size_t bridge_script_js_size;
}  // namespace cdm::embedded

namespace cdm::transport {

std::string_view bridge_script_template() {
    return {reinterpret_cast<const char*>(embedded::bridge_script_js), embedded::bridge_script_js_size};
}

std::string render_bridge_script(std::string_view tmpl, std::string_view transport, std::string_view key,
                                 std::string_view endpoint) {
    const std::array<std::pair<std::string_view, std::string_view>, 3> values = {
        {{transport_token, transport}, {call_key_token, key}, {endpoint_token, endpoint}}};
    std::string out;
    out.reserve(tmpl.size() + transport.size() + key.size() + endpoint.size());
    for (;;) {
        std::size_t at = std::string_view::npos;
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        for (const auto& value : values) {
            const std::size_t here = tmpl.find(value.first);
            // Position decides, not the order of the array. A token that is absent gives npos,
            // which is never less than `at`, so `found` stays null once no token is left.
            if (here < at) {
                at = here;
                found = &value;
            }
        }
        // With no token left, `at` is npos and this copies the whole tail before the return.
        out.append(tmpl.substr(0, at));
        if (!found) return out;
        out.append(found->second);
        tmpl.remove_prefix(at + found->first.size());
    }
}

}  // namespace cdm::transport
