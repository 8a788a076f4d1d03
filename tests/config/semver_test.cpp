/*
 * Runs the version parser over two tables, one of texts it must accept and one of texts it must
 * refuse. Accepted texts are compared field by field and then printed back, so parsing must lose
 * nothing. Refused texts must yield an error that quotes the input.
 */
#include "config/semver.hpp"

#include <gtest/gtest.h>

namespace cdm::config {
namespace {

TEST(SemVer, ParsesValidVersions) {
    const struct {
        std::string_view text;
        SemVer parsed;
    } cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
        {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
        {"1.0.0-0A.is.legal", {1, 0, 0, "0A.is.legal", ""}},
        {"1.0.0-alpha-a.b-c--", {1, 0, 0, "alpha-a.b-c--", ""}},
        {"1.0.0-alpha+001", {1, 0, 0, "alpha", "001"}},
        {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
        {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
        {"1.2.3-rc.1+build-7", {1, 2, 3, "rc.1", "build-7"}},
        {"18446744073709551615.0.1", {18446744073709551615u, 0, 1, "", ""}},
    };
    for (const auto& c : cases) {
        const auto v = parse_semver(c.text);
        // Stops the whole test at the first refused text, since the checks below dereference the
        // result.
        ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
        EXPECT_EQ(*v, c.parsed) << c.text;
        // The round trip needs the suffixes kept as text: build "001" must come back with its
        // zeros.
        EXPECT_EQ(v->to_string(), c.text);
    }
}

TEST(SemVer, RejectsInvalidVersions) {
    // Leading zeros are refused in numeric pre-release parts, as in "1.0.0-01", though the table
    // above accepts them in build metadata. 18446744073709551616 is one past the largest 64-bit
    // unsigned value, so it must fail and not wrap to 0.
    const std::string_view cases[] = {
        "",
        "1",
        "1.0",
        "1.0.0.0",
        "1..0",
        ".1.0",
        "1.0.",
        "a.b.c",
        "01.0.0",
        "1.00.0",
        "1.0.01",
        "v1.0.0",
        " 1.0.0",
        "1.0.0 ",
        "1.0.0-",
        "1.0.0+",
        "1.0.0-+build",
        "1.0.0-alpha..1",
        "1.0.0-alpha.",
        "1.0.0-01",
        "1.0.0-alpha.01",
        "1.0.0-alpha_1",
        "1.0.0+build+2",
        "1.0.0+build..2",
        "1.0.-1",
        "-1.0.0",
        "+1.0.0",
        "1.0.0-é",
        "18446744073709551616.0.0",
        "1.99999999999999999999.0",
    };
    for (std::string_view text : cases) {
        const auto v = parse_semver(text);
        EXPECT_FALSE(v.has_value()) << "accepted: \"" << text << '"';
        // The expectation above does not stop the loop, so the error is read only when there is
        // one.
        if (!v) {
            EXPECT_NE(v.error().find("`" + std::string(text) + "`"), std::string::npos) << v.error();
        }
    }
}

}  // namespace
}  // namespace cdm::config
