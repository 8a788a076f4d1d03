// Serving the page: turns the URL of a request to the page scheme into exactly one
// response. Pure and thread-safe: the shell calls it on a worker thread.
//
// Every URL under the application's origin gets the page: the path itself, then
// path + ".html", then path + "/index.html", then "index.html" are looked up, and the
// first stream that decodes wins. When none does, the answer is 500, "text/plain",
// "asset not found: {path}". The method, headers and body of the request play no
// part, so the shell passes only the URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/reply.hpp"
#include "page/asset_map.hpp"

namespace cdm::page {

// The asset path a URL asks for: cut at the first '?' or '#', take what follows the
// application's origin `origin` (empty for a URL outside it), drop one trailing '/',
// percent-decode (invalid UTF-8 becomes U+FFFD), then "index.html" for an empty
// path, else the path without its leading '/'.
std::string asset_path_for_url(std::string_view url, std::string_view origin);

// Resolves a request URL against the asset map.
//
// Type: "image/svg+xml" when the asset path ends with ".svg"; otherwise taken from
// the content: "text/html" when it begins with "<!DOCTYPE HTML" (compared without
// regard to case), "application/octet-stream" for anything else.
// Headers: exactly "Content-Type" then "Access-Control-Allow-Origin" (`origin`, the
// application's own origin), on success and failure alike.
base::Reply resolve_page(std::string_view url, const AssetMap& assets, std::string_view origin);

// Percent-decodes text; a '%' not followed by two hexadecimal digits stays as it is.
// Byte sequences that are not UTF-8 are replaced by U+FFFD, one per maximal
// ill-formed subpart.
std::string percent_decode_lossy(std::string_view text);

}  // namespace cdm::page
