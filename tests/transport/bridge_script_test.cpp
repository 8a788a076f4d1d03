// The bridge script as the host renders it: the platform's part in its one hole, the
// key and the transport's endpoint in place, nothing put in ever read again as a token.
#include "transport/bridge_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace cdm::transport {
namespace {

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(BridgeScript, TheTemplateHasOneHoleForThePlatformAndNoPlatformsNames) {
    const std::string_view script = bridge_script_template();
    EXPECT_EQ(count(script, transport_token), 1u);
    EXPECT_EQ(count(script, call_key_token), 1u);
    EXPECT_EQ(count(script, endpoint_token), 1u);
    EXPECT_NE(script.find("window.__HOST__"), std::string_view::npos);
    // How a call travels is the platform's: no platform's own names in the core's script.
    for (std::string_view name : {"chrome.webview", "__cdmBridgeTransport", "postMessage", "fetch("})
        EXPECT_EQ(script.find(name), std::string_view::npos) << name;

    const std::string transport = "({ answer }) => ({ form: 'body', send() {} })";
    const std::string key = "Hj0#x<>()[]{}@%$^&*!";  // Z85 characters
    const std::string endpoint = "http://brelvanth-ipc.localhost/";
    const std::string rendered = render_bridge_script(script, transport, key, endpoint);
    for (std::string_view token : {transport_token, call_key_token, endpoint_token})
        EXPECT_EQ(count(rendered, token), 0u) << token;
    EXPECT_EQ(count(rendered, transport), 1u);
    EXPECT_EQ(count(rendered, key), 1u);
    EXPECT_EQ(count(rendered, "\"" + endpoint + "\""), 1u);
    EXPECT_EQ(rendered.size(), script.size() - transport_token.size() + transport.size() - call_key_token.size() +
                                   key.size() - endpoint_token.size() + endpoint.size());
}

TEST(BridgeScript, RenderingReplacesEveryTokenAndNeverRescansWhatItPutIn) {
    const struct {
        std::string_view tmpl, transport, key, endpoint, expected;
    } cases[] = {
        {"const k = \"@CALL_KEY@\";", "t", "abc", "e/", "const k = \"abc\";"},
        {"@CALL_KEY@", "t", "k", "e/", "k"},
        {"no token", "t", "k", "e/", "no token"},
        {"@CALL_KEY@@CALL_KEY@", "t", "ab", "e/", "abab"},
        {"x@CALL_KEY", "t", "k", "e/", "x@CALL_KEY"},
        {"$1 @CALL_KEY@ \\", "t", "$&\\1", "e/", "$1 $&\\1 \\"},  // nothing is special in the key
        {"", "t", "k", "e/", ""},
        {"@IPC_ENDPOINT@@CALL_KEY@", "t", "k", "a://b/", "a://b/k"},
        {"@CALL_KEY@ @IPC_ENDPOINT@ @CALL_KEY@", "t", "k", "@CALL_KEY@", "k @CALL_KEY@ k"},
        {"@IPC_ENDPOINT", "t", "k", "e/", "@IPC_ENDPOINT"},
        {"(@TRANSPORT@)(x)", "f", "k", "e/", "(f)(x)"},
        // The platform's part is put in as it is: a token in it stays text.
        {"@TRANSPORT@ @CALL_KEY@", "@CALL_KEY@", "k", "e/", "@CALL_KEY@ k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render_bridge_script(c.tmpl, c.transport, c.key, c.endpoint), c.expected) << c.tmpl;
}

}  // namespace
}  // namespace cdm::transport
