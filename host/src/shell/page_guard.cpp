/*
 * Decides which addresses the window may move to, and cuts the origin out of an address. Both
 * functions keep no state and judge by the text and the cause they are given. An address under the
 * application's origin passes for each cause but a drop, and a foreign one depends on the cause
 * alone.
 */
#include "shell/page_guard.hpp"

#include "base/app_identity.hpp"

namespace cdm::shell {

std::string_view origin_of(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
    }
    if (url.substr(colon + 1, 2) != "//") return {};
    const std::size_t host_start = colon + 3;
    std::size_t end = url.find_first_of("/?#", host_start);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view authority = url.substr(host_start, end - host_start);
    if (authority.empty() || authority.find('@') != std::string_view::npos || authority.front() == ':') return {};
    return url.substr(0, end);
}

bool may_navigate(const Navigation& navigation, std::string_view app_origin) {
    // Tested before the origin, so a drop is refused even for the application's own address.
    if (navigation.cause == NavigationCause::drop) return false;
    if (base::under_origin(navigation.url, app_origin)) return true;
    switch (navigation.cause) {
        case NavigationCause::host:
        case NavigationCause::page: return true;
        case NavigationCause::history_step:
        case NavigationCause::other_click:
        case NavigationCause::drop: return false;
    }
    return false;
}

}  // namespace cdm::shell
