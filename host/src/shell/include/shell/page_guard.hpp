// What may take the window away from the application's page, decided once for every
// platform. The shells only tell what happened (where a navigation goes and what
// started it, whether a drop came from another program) and do as they are told.
//
// The page's own doing is left alone: a plain click on a link, a script, a form or a
// reload goes wherever it goes, as in any browser. What the user does to the window
// itself never leaves the application's origin: a history step (keys, mouse buttons,
// the context menu), a link followed with the middle button or a modifier key (which
// would otherwise open it in place of the page), and anything dragged in from another
// program (a file, a folder, a link, text) are refused. The window never opens a
// second window.
#pragma once

#include <string_view>

namespace cdm::shell {

enum class NavigationCause {
    host,          // the host opening its page
    page,          // the page's own: a plain link click, a script, a form, a reload, a redirect
    history_step,  // back or forward
    other_click,   // a link followed with the middle button or with a modifier key
    drop,          // something dropped onto the view
};

struct Navigation {
    std::string_view url;
    NavigationCause cause = NavigationCause::page;
};

// "scheme://host[:port]" of an absolute hierarchical URL, byte for byte as written;
// empty for one without a host (about:, data:, blob:, file:///...) or with user
// information.
std::string_view origin_of(std::string_view url);

// Whether the navigation may go on. `app_origin`: the application's own origin as the
// platform's web view spells it.
bool may_navigate(const Navigation& navigation, std::string_view app_origin);

// A request for a new window (a target="_blank" link, window.open, a middle click
// where the engine makes one): never granted.
constexpr bool may_open_window() { return false; }

// A drop onto the view: only a drag the view started itself (text moved inside the
// page) may end in it.
constexpr bool may_drop(bool started_in_the_view) { return started_in_the_view; }

// What a drop does. The view takes only what may_drop lets in; of a drag from another
// program, one local folder fills the page's folder field (as typing would) and
// anything else (files, several items, links, text) is refused.
enum class DropOutcome { refuse, into_view, fill_folder_field };
constexpr DropOutcome drop_outcome(bool started_in_the_view, bool one_local_folder) {
    if (may_drop(started_in_the_view)) return DropOutcome::into_view;
    return one_local_folder ? DropOutcome::fill_folder_field : DropOutcome::refuse;
}

}  // namespace cdm::shell
