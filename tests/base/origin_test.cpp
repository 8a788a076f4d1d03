// The one test of "is this address the application's", used by page serving, the
// request filter and the navigation rule alike.
#include "base/app_identity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cdm::base {
namespace {

TEST(Origin, AnAddressIsTheAppsWhenItsSchemeHostAndPortAreTheOriginsInAnyCase) {
    struct Case {
        std::string url;
        std::string origin;
        std::optional<std::string> rest;  // nothing: not under the origin
    };
    const std::string page = "brelvanth://localhost";
    const std::string http = "http://brelvanth.localhost";
    const std::vector<Case> cases = {
        {page, page, ""},
        {page + "/", page, "/"},
        {page + "/a/b.html?x=1#top", page, "/a/b.html?x=1#top"},
        {page + "?x", page, "?x"},
        {page + "#top", page, "#top"},
        // Scheme and host are not case-sensitive in a URL.
        {"BRELVANTH://LocalHost/index.html", page, "/index.html"},
        {"HTTP://Brelvanth.LOCALHOST/", http, "/"},
        // Another port, host, scheme or user information is another origin.
        {page + ":8080/", page, std::nullopt},
        {"brelvanth://localhost.example.com/", page, std::nullopt},
        {"brelvanth://localhost@evil.example/", page, std::nullopt},
        {"brelvanth-ipc://localhost/", page, std::nullopt},
        {"https://brelvanth.localhost/", http, std::nullopt},
        {"brelvanth://localhos", page, std::nullopt},
        {"", page, std::nullopt},
        {"about:blank", page, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto rest = path_after_origin(c.url, c.origin);
        EXPECT_EQ(rest ? std::optional<std::string>(std::string(*rest)) : std::nullopt, c.rest) << c.url;
        EXPECT_EQ(under_origin(c.url, c.origin), c.rest.has_value()) << c.url;
    }
}

TEST(Origin, NoAddressIsUnderAnEmptyOrigin) {
    EXPECT_FALSE(under_origin("brelvanth://localhost/", ""));
    EXPECT_FALSE(under_origin("", ""));
}

}  // namespace
}  // namespace cdm::base
