/*
 * Decides whether a URL lies under an origin by matching its leading bytes without regard to ASCII
 * case and then looking at the next character.
 */
#include "base/app_identity.hpp"

namespace cdm::base {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string_view> path_after_origin(std::string_view url, std::string_view origin) {
    if (url.size() < origin.size()) return std::nullopt;
    for (std::size_t i = 0; i < origin.size(); ++i)
        if (ascii_lower(url[i]) != ascii_lower(origin[i])) return std::nullopt;
    const std::string_view rest = url.substr(origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
    return rest;
}

}  // namespace cdm::base
