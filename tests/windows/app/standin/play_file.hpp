// The play file (CDM_STANDIN_PLAY): what the stand-in plays through the host, one
// line each (see webview2_standin.cpp for the lines), read once the host has added its
// document-creation scripts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/webview2.hpp"

namespace cdm::standin {

// The resource contexts by their number, lower case, as a play file names them.
inline constexpr const char* context_names[] = {
    "all",          "document",
    "stylesheet",   "image",
    "media",        "font",
    "script",       "xml_http_request",
    "fetch",        "text_track",
    "event_source", "websocket",
    "manifest",     "signed_exchange",
    "ping",         "csp_violation_report",
    "other",
};

inline std::string context_name(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    const auto n = static_cast<std::size_t>(context);
    return n < std::size(context_names) ? context_names[n] : std::to_string(n);
}

struct PlayedRequest {
    std::string method, uri, origin, body;
    std::wstring message;  // of a MESSAGE line
    bool wait = true;      // the next request goes once this one is answered
    bool preflighted = false;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
};

// The play file's lines, @KEY@ replaced by `key`; nothing when there is no play file.
std::vector<PlayedRequest> read_play_file(const std::string& key);

}  // namespace cdm::standin
