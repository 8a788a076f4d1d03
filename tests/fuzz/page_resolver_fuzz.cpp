// The page resolver: every URL gets exactly one well-formed answer. Under the
// embedded map that is always the page; under a map of a few assets without an
// index it is the first candidate that decodes, or the 500 naming the path.
//
// Input: one byte of options, then the URL. Bit 0 picks the origin (the two forms
// a platform uses), bit 1 the map, bit 2 puts "<origin>/" before the URL.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_identity.hpp"
#include "check.hpp"
#include "page/page_resolver.hpp"

namespace {

namespace base = cdm::base;
namespace page = cdm::page;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes brotli(std::string_view text) {
    Bytes out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    FUZZ_CHECK(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                     reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

struct Asset {
    std::string key;
    std::optional<std::string> content;  // nothing: the stored stream does not decode
    Bytes stream;
};

// A map without "/index.html", so that some URLs find nothing.
struct SmallSite {
    std::vector<Asset> assets;
    page::AssetMap map;

    SmallSite() {
        assets = {
            {"/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", {}},
            {"/report", std::string("\x00\x01 binary", 9), {}},
            {"/guide/index.html", "<!doctype html><title>guide</title>", {}},
            {"/about.html", "<!DOCTYPE HTML><p>about</p>", {}},
            {"/notes.svg.html", "plain words", {}},
            {"/broken", std::nullopt, {0x1B, 0xFF, 0x00, 0x42}},
            {"/broken.html", std::nullopt, {}},  // an empty stream is no stream
            {"/\xC3\xA9t\xC3\xA9", "summer", {}},
        };
        std::vector<page::AssetMap::Entry> entries;
        for (auto& a : assets) {
            if (a.content) a.stream = brotli(*a.content);
            entries.push_back({a.key, a.stream});
        }
        map = page::AssetMap(std::move(entries));
    }

    const Asset* find(std::string_view key) const {
        for (const auto& a : assets)
            if (a.key == key) return &a;
        return nullptr;
    }
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_doctype_html(const Bytes& body) {
    constexpr std::string_view prefix = "<!doctype html";
    if (body.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(static_cast<char>(body[i])) != prefix[i]) return false;
    return true;
}

void check_headers(const base::Reply& r, std::string_view type, std::string_view origin) {
    FUZZ_CHECK(r.headers.size() == 2);
    FUZZ_CHECK(r.headers[0].name == "Content-Type" && r.headers[0].value == type);
    FUZZ_CHECK(r.headers[1].name == "Access-Control-Allow-Origin" && r.headers[1].value == origin);
}

std::string_view type_of(std::string_view path, const Bytes& body) {
    if (path.ends_with(".svg")) return "image/svg+xml";
    return starts_with_doctype_html(body) ? "text/html" : "application/octet-stream";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const base::Origins forms[2] = {base::scheme_origins(), base::localhost_http_origins()};
    static const Bytes page_bytes = *page::embedded_assets().lookup("/index.html");
    static const SmallSite site;
    if (size == 0) return 0;

    const std::string& origin = forms[data[0] & 1].page;
    const bool embedded = (data[0] & 2) == 0;
    std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 4) url = origin + "/" + url;

    const std::string path = page::asset_path_for_url(url, origin);
    FUZZ_CHECK(cdm::fuzz::well_formed_utf8(path));

    if (embedded) {
        const auto r = page::resolve_page(url, page::embedded_assets(), origin);
        FUZZ_CHECK(r.status == 200);
        FUZZ_CHECK(r.body == page_bytes);
        check_headers(r, path.ends_with(".svg") ? "image/svg+xml" : "text/html", origin);
        return 0;
    }

    const auto r = page::resolve_page(url, site.map, origin);
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        const Asset* a = site.find("/" + candidate);
        if (a == nullptr || !a->content) continue;
        FUZZ_CHECK(r.status == 200);
        FUZZ_CHECK(r.body == bytes_of(*a->content));
        check_headers(r, type_of(path, r.body), origin);
        return 0;
    }
    FUZZ_CHECK(r.status == 500);
    FUZZ_CHECK(r.body == bytes_of("asset not found: " + path));
    check_headers(r, "text/plain", origin);
    return 0;
}
