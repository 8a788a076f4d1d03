/*
 * Turns a request URL into a reply by reducing it to an asset path and trying that path and its
 * fallbacks against the map in order. The first candidate that decodes is moved into the reply; if
 * none does, the reply carries the error text. Nothing is kept between calls, and both outcomes
 * are built by the same helper, so their headers have the same form.
 */
#include "page/page_resolver.hpp"

#include <array>
#include <optional>

#include "base/app_identity.hpp"
#include "base/log.hpp"
#include "text/utf.hpp"

namespace cdm::page {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

std::string_view content_type_of(std::string_view path, const std::vector<std::uint8_t>& body) {
    if (path.ends_with(".svg")) return "image/svg+xml";
    const std::string_view head(reinterpret_cast<const char*>(body.data()), body.size());
    if (starts_with_ignoring_case(head, "<!DOCTYPE HTML")) return "text/html";
    return "application/octet-stream";
}

base::Reply answer(int status, std::string_view type, std::string_view origin, std::vector<std::uint8_t> body) {
    base::Reply r;
    r.status = status;
    r.headers = {{"Content-Type", std::string(type)}, {"Access-Control-Allow-Origin", std::string(origin)}};
    r.body = std::move(body);
    return r;
}

void log_fallback(std::string_view path, std::string_view to) {
    if (!log::enabled()) return;
    std::string m = "Asset `";
    m.append(path).append("` not found; fallback to ").append(to);
    log::debug(m);
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) { return text::to_utf8_lossy(text::percent_decode(text)); }

std::string asset_path_for_url(std::string_view url, std::string_view origin) {
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path = base::path_after_origin(url, origin).value_or(std::string_view{});
    // Cut before decoding, so only a literal slash counts: "/docs/" becomes "/docs" and then
    // "docs", while a final "%2F" survives as a slash.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) return "index.html";
    // Done after decoding, so a leading "%2F" is dropped like a plain slash.
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

base::Reply resolve_page(std::string_view url, const AssetMap& assets, std::string_view origin) {
    const std::string path = asset_path_for_url(url, origin);

    const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                   std::string("index.html")};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (auto bytes = assets.lookup("/" + candidates[i])) {
            // Judged by the requested path, not the candidate that matched. The view points at a
            // literal, so moving the bytes on the next line leaves it valid.
            const std::string_view type = content_type_of(path, *bytes);
            return answer(200, type, origin, std::move(*bytes));
        }
        // The last candidate has no successor to name; its failure is logged as an error below.
        if (i + 1 < candidates.size()) log_fallback(path, candidates[i + 1]);
    }

    const std::string message = "asset not found: " + path;
    log::error(message);
    return answer(500, "text/plain", origin, std::vector<std::uint8_t>(message.begin(), message.end()));
}

}  // namespace cdm::page
