/*
 * Checks how a request URL becomes a reply. The URL is first reduced to an asset path, which is
 * then looked up in a map of Brotli streams as written, with ".html" added, with "/index.html"
 * added, and at last as index.html. The first stream that decodes becomes the body of a 200; if
 * none does, the reply is a 500. The tests take the URL step alone, then the whole route with the
 * embedded map and with hand-made ones. Log lines are compared exactly, so the order of the
 * fallbacks is fixed as well as their outcome.
 */
#include "page/page_resolver.hpp"

#include <gtest/gtest.h>

#include "base/app_identity.hpp"
#include "test_support.hpp"

namespace cdm::page {
namespace {

using config::test::bytes_of;
using config::test::CapturedLog;
using config::test::text_of;
using Line = CapturedLog::Line;

const std::string origin = base::scheme_origins().page;

// Headers are compared as a sequence, so a swapped order or an additional header fails too. Error
// replies are held to the same pair, with only the type changed.
std::vector<base::Header> expected_headers(std::string_view type) {
    return {{"Content-Type", std::string(type)}, {"Access-Control-Allow-Origin", origin}};
}

TEST(AssetPath, FollowsTheRequestUrlRules) {
    // The rows fix the order of the steps: cut at "?" or "#", drop one trailing "/", use
    // index.html if nothing is left, drop the leading "/", then decode. So "/a//" becomes "/a/"
    // and then "a/", while "//" becomes "/", which is not empty at the check, and ends as "".
    // Decoding earlier would turn "/a%3Fb" into a path cut at its own "?".
    const struct {
        std::string url;
        std::string path;
    } cases[] = {
        {origin, "index.html"},
        {origin + "/", "index.html"},
        {origin + "/index.html", "index.html"},
        {origin + "/index.html?x#y", "index.html"},
        {origin + "?x=1", "index.html"},
        {origin + "#/route?x", "index.html"},
        {origin + "/a/b/c", "a/b/c"},
        {origin + "/a/b/c/", "a/b/c"},  // one trailing "/" dropped
        {origin + "/a//", "a/"},        // only one
        {origin + "//", ""},            // "/" is not empty: it only loses its "/"
        {origin + "/%69ndex.html", "index.html"},
        {origin + "/a%2Fb", "a/b"},
        {origin + "/a%3Fb", "a?b"},  // decoded after the cut
        {origin + "/%E2%82%AC", "\xE2\x82\xAC"},
        {origin + "/100%", "100%"},  // a "%" without two hex digits stays
        {origin + "/%4", "%4"},
        {origin + "/%zz", "%zz"},
        {"BRELVANTH://LocalHost/Index", "Index"},
        {"https://example.com/index", "index.html"},  // outside the origin
        {"brelvanth://localhostile/index", "index.html"},
        {"brelvanth://localhost:8080/index", "index.html"},
        {"brelvanth-ipc://localhost/index", "index.html"},
        {"/index.html", "index.html"},
        {"", "index.html"},
    };
    // Scheme and host match in any letter case, but the path keeps its case, hence "Index". The
    // host must also end where the origin ends: "localhostile" and a port both count as outside.
    for (const auto& c : cases) EXPECT_EQ(asset_path_for_url(c.url, origin), c.path) << c.url;
}

TEST(AssetPath, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of replacement characters depends on how far a sequence stays valid. E2 82 is a
    // good start of three bytes, so the pair becomes one; ED cannot be followed by A0, so it fails
    // alone and the two bytes after it fail one by one, giving three.
    const struct {
        std::string encoded;
        std::string decoded;
    } cases[] = {
        {"%FF%FEa", fffd + fffd + "a"},
        {"%E2%82", fffd},  // truncated sequence: one maximal subpart
        {"%E2%82x", fffd + "x"},
        {"%C0%AF", fffd + fffd},                      // overlong lead byte
        {"%ED%A0%80", fffd + fffd + fffd},            // surrogate
        {"%F4%90%80%80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},         // valid four-byte sequence
        {"%80", fffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode_lossy(c.encoded), c.decoded) << c.encoded;
        // No row holds a "/", "?" or "#", so the URL function must return exactly what the decoder
        // alone does.
        EXPECT_EQ(asset_path_for_url(origin + "/" + c.encoded, origin), c.decoded) << c.encoded;
    }
}

// The embedded page is what every request under the origin gets.
TEST(ResolvePage, EveryPathGetsTheEmbeddedPage) {
    const std::vector<std::uint8_t> page = config::test::read_file(CDM_PAGE_SOURCE);
    // Without this an empty source file would match an empty body and the rows below would prove
    // nothing.
    ASSERT_FALSE(page.empty());
    // A line is logged before each fallback is tried, and the search ends at the first hit.
    // "/index" needs one line because adding ".html" already finds the page; "/missing.css" needs
    // three to reach it. The body is the page in every row, yet the ".svg" rows expect an SVG
    // type, because that ending outranks the content.
    const struct {
        std::string url;
        std::string type;
        std::vector<Line> log;  // fallback diagnostics on the way
    } cases[] = {
        {origin + "/", "text/html", {}},
        {origin, "text/html", {}},
        {origin + "/index.html", "text/html", {}},
        {origin + "/index.html?x#y", "text/html", {}},
        {origin + "/%69ndex.html", "text/html", {}},
        {origin + "/index.html/", "text/html", {}},
        {"https://example.com/elsewhere", "text/html", {}},
        {origin + "/index", "text/html", {{log::Level::debug, "Asset `index` not found; fallback to index.html"}}},
        {origin + "/missing.css",
         "text/html",
         {{log::Level::debug, "Asset `missing.css` not found; fallback to missing.css.html"},
          {log::Level::debug, "Asset `missing.css` not found; fallback to missing.css/index.html"},
          {log::Level::debug, "Asset `missing.css` not found; fallback to index.html"}}},
        {origin + "/a/b/c",
         "text/html",
         {{log::Level::debug, "Asset `a/b/c` not found; fallback to a/b/c.html"},
          {log::Level::debug, "Asset `a/b/c` not found; fallback to a/b/c/index.html"},
          {log::Level::debug, "Asset `a/b/c` not found; fallback to index.html"}}},
        {origin + "/x.svg",
         "image/svg+xml",
         {{log::Level::debug, "Asset `x.svg` not found; fallback to x.svg.html"},
          {log::Level::debug, "Asset `x.svg` not found; fallback to x.svg/index.html"},
          {log::Level::debug, "Asset `x.svg` not found; fallback to index.html"}}},
        {origin + "/img/logo.svg?v=2#top",
         "image/svg+xml",
         {{log::Level::debug, "Asset `img/logo.svg` not found; fallback to img/logo.svg.html"},
          {log::Level::debug, "Asset `img/logo.svg` not found; fallback to img/logo.svg/index.html"},
          {log::Level::debug, "Asset `img/logo.svg` not found; fallback to index.html"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Made anew for each row and before the call, so the lines compared belong to this URL
        // alone.
        CapturedLog captured;
        const base::Reply r = resolve_page(c.url, embedded_assets(), origin);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers, expected_headers(c.type));
        EXPECT_EQ(r.body, page);
        EXPECT_EQ(captured.lines(), c.log);
    }
}

// A hand-made map shows the lookup order, that a corrupt stream counts as no entry,
// and how the type is chosen.
TEST(ResolvePage, LooksUpInOrderAndTypesByPathThenContent) {
    // The three doctypes differ in letter case and all must be recognised as HTML. The text in
    // `plain` has a space before its doctype, so it must not be. These vectors have to outlive
    // `map`, which does not copy them.
    const auto home = config::test::brotli_encode("<!doctype html><p>home");
    const auto guide = config::test::brotli_encode("<!DOCTYPE html><p>guide");
    const auto docs = config::test::brotli_encode("<!DOCTYPE HTML><p>docs");
    const auto logo = config::test::brotli_encode("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    const auto data = config::test::brotli_encode(std::string_view("\0\1\2", 3));
    const auto plain = config::test::brotli_encode(" <!DOCTYPE html> not at the start");
    const std::vector<std::uint8_t> corrupt = {0x1b, 0xff, 0xff, 0x00, 0x42, 0x13};
    const AssetMap map({{"/index.html", home},
                        {"/guide", corrupt},
                        {"/guide.html", guide},
                        {"/docs/index.html", docs},
                        {"/logo.svg", logo},
                        {"/data.bin", data},
                        {"/notes.txt", plain}});
    // "/docs.html" shows that fallbacks only add to the path: it tries "/docs.html.html" and
    // "/docs.html/index.html", never "/docs/index.html", and so ends at the home page. "/logo.SVG"
    // misses the "/logo.svg" key and its ending is not taken for SVG either, so the type comes
    // from the home page's content.
    const struct {
        std::string path;
        std::string type;
        std::string body;
    } cases[] = {
        {"/", "text/html", "<!doctype html><p>home"},
        {"/guide", "text/html", "<!DOCTYPE html><p>guide"},  // corrupt "/guide", then ".html"
        {"/docs", "text/html", "<!DOCTYPE HTML><p>docs"},    // the "/index.html" step
        {"/docs/", "text/html", "<!DOCTYPE HTML><p>docs"},
        {"/docs.html", "text/html", "<!doctype html><p>home"},
        {"/logo.svg", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/nothing.svg", "image/svg+xml", "<!doctype html><p>home"},  // the path decides
        {"/logo.SVG", "text/html", "<!doctype html><p>home"},
        {"/data.bin", "application/octet-stream", std::string("\0\1\2", 3)},
        {"/notes.txt", "application/octet-stream", " <!DOCTYPE html> not at the start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const base::Reply r = resolve_page(origin + c.path, map, origin);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers, expected_headers(c.type));
        EXPECT_EQ(text_of(r.body), c.body);
    }
}

TEST(ResolvePage, CorruptPageAnswers500ForEveryPath) {
    const std::vector<std::uint8_t> corrupt = {0x8b, 0x02, 0x80, 0xde, 0xad, 0xbe, 0xef};
    const AssetMap map({{"/index.html", corrupt}});
    const std::string fffd = "\xEF\xBF\xBD";
    // The message names the path that was asked for, after trimming and decoding, and not the last
    // fallback tried: "/a/b/c/" reports a/b/c although index.html was the stream that failed last.
    const struct {
        std::string url;
        std::string body;
    } cases[] = {
        {origin + "/", "asset not found: index.html"},
        {origin + "/index.html?x#y", "asset not found: index.html"},
        {origin + "/a/b/c/", "asset not found: a/b/c"},
        {origin + "/%FFx", "asset not found: " + fffd + "x"},
        {"https://example.com/", "asset not found: index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const base::Reply r = resolve_page(c.url, map, origin);
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.headers, expected_headers("text/plain"));
        EXPECT_EQ(text_of(r.body), c.body);
    }
    // An empty map behaves the same.
    const base::Reply empty = resolve_page(origin + "/", AssetMap{}, origin);
    EXPECT_EQ(empty.status, 500);
    EXPECT_EQ(text_of(empty.body), "asset not found: index.html");
}

TEST(ResolvePage, LogsEachFallbackAndTheFailure) {
    const std::vector<std::uint8_t> truncated = {0x00, 0x01};  // the map only views its streams
    const AssetMap map({{"/index.html", truncated}});
    CapturedLog captured;
    resolve_page(origin + "/", map, origin);
    // The page's own path gets no shortcut: index.html is tried first as the request and again as
    // the last fallback, so its name appears on both sides of the third line. The error comes
    // once, after every step has failed.
    const std::vector<Line> expected = {
        {log::Level::debug, "Asset `index.html` not found; fallback to index.html.html"},
        {log::Level::debug, "Asset `index.html` not found; fallback to index.html/index.html"},
        {log::Level::debug, "Asset `index.html` not found; fallback to index.html"},
        {log::Level::error, "asset not found: index.html"},
    };
    EXPECT_EQ(captured.lines(), expected);
}

TEST(EmbeddedAssets, HoldExactlyThePageCompressed) {
    const AssetMap& map = embedded_assets();
    // Stops the test before entries()[0] is read from an empty map. Embedding a second asset means
    // changing this count.
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.entries()[0].key, "/index.html");

    const std::vector<std::uint8_t> page = config::test::read_file(CDM_PAGE_SOURCE);
    ASSERT_FALSE(page.empty());
    const auto stored = map.find("/index.html");
    ASSERT_TRUE(stored.has_value());
    // find gives the stored stream and lookup the decoded bytes; a stream shorter than the page
    // shows that it was really compressed.
    EXPECT_LT(stored->size(), page.size());
    EXPECT_EQ(map.lookup("/index.html"), page);
    EXPECT_FALSE(map.lookup("index.html").has_value());  // keys begin with "/"
}

}  // namespace
}  // namespace cdm::page
