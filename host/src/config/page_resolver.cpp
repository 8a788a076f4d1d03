/*
 * Turns a requested URL into a reply from the embedded assets. The URL loses its query, fragment
 * and origin, is percent-decoded, repaired to valid UTF-8 and becomes a relative path. That path
 * is tried under several names in the asset map, ending with the index page, and the first hit is
 * sent with a content type and the origin header. An error reply is built only when even the index
 * page is absent.
 */
#include "config/page_resolver.hpp"

#include <array>
#include <optional>

#include "config/app_identity.hpp"
#include "config/log.hpp"

namespace cdm::config {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Returns -1 for a non-digit, since 0 is a valid digit value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // Without this test a shorter text would be read past its end.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

// Length of the well-formed UTF-8 sequence at the start of s, or, when it is
// ill-formed, the negated length of its maximal subpart (at least 1).
int utf8_sequence(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // 80 to C1 and F5 to FF cannot start a sequence, so one byte is given up.
        return -1;
    }
    // E2 82 at the end of the text gives -2, one bad run of two bytes; E2 28 gives -1, so the 28
    // is then read afresh as a character.
    for (int i = 1; i <= need; ++i) {
        if (static_cast<std::size_t>(i) >= s.size()) return -i;
        const auto b = static_cast<unsigned char>(s[i]);
        const unsigned char min = (i == 1) ? lo : 0x80;
        const unsigned char max = (i == 1) ? hi : 0xBF;
        if (b < min || b > max) return -i;
    }
    return need + 1;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        int n = utf8_sequence(bytes);
        if (n > 0) {
            out.append(bytes.substr(0, n));
        } else {
            out.append(replacement_character);
            n = -n;
        }
        // n is at least 1 on both paths, so the loop ends.
        bytes.remove_prefix(n);
    }
    return out;
}

// What follows the application's origin in url, or nothing when url lies outside
// it. Scheme and host compare without regard to case, as URLs do.
std::optional<std::string_view> path_after_origin(std::string_view url) {
    if (!starts_with_ignoring_case(url, app_origin)) return std::nullopt;
    std::string_view rest = url.substr(app_origin.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // another host or a port
    return rest;
}

std::string_view content_type_of(std::string_view path, const std::vector<std::uint8_t>& body) {
    if (path.ends_with(".svg")) return "image/svg+xml";
    const std::string_view head(reinterpret_cast<const char*>(body.data()), body.size());
    // HTML is recognised by its first bytes, not by name, so a page found under an extensionless
    // path still gets its type.
    if (starts_with_ignoring_case(head, "<!DOCTYPE HTML")) return "text/html";
    return "application/octet-stream";
}

PageResponse answer(int status, std::string_view type, std::vector<std::uint8_t> body) {
    PageResponse r;
    r.status = status;
    r.headers = {{"Content-Type", std::string(type)},
                 {"Access-Control-Allow-Origin", std::string(app_origin)}};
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

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape such as "%4" or "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    // Repair waits until all bytes are decoded, because one character may be spread over several
    // escapes, as in "%C3%A9".
    return to_utf8_lossy(bytes);
}

std::string asset_path_for_url(std::string_view url) {
    // The cut comes before decoding, so an escaped "%3F" stays in the path as a question mark.
    url = url.substr(0, url.find_first_of("?#"));
    // A URL outside the origin yields an empty path and so the index page.
    std::string_view path = path_after_origin(url).value_or(std::string_view{});
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

PageResponse resolve_page(std::string_view url, const AssetMap& assets) {
    const std::string path = asset_path_for_url(url);

    // For "docs" the order is docs, docs.html, docs/index.html, index.html; an unknown path thus
    // gets the index page with status 200.
    const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                   std::string("index.html")};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (auto bytes = assets.lookup("/" + candidates[i])) {
            const std::string_view type = content_type_of(path, *bytes);
            return answer(200, type, std::move(*bytes));
        }
        if (i + 1 < candidates.size()) log_fallback(path, candidates[i + 1]);
    }

    const std::string message = "asset not found: " + path;
    log::error(message);
    return answer(500, "text/plain", std::vector<std::uint8_t>(message.begin(), message.end()));
}

}  // namespace cdm::config
