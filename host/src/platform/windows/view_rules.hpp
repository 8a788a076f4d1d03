// What the runtime reports, in the terms of the spine's rules: the cause of a
// navigation, a key, and the context menu cut down to a desktop application's.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/windows/webview2.hpp"
#include "shell/browser_keys.hpp"
#include "shell/page_guard.hpp"

namespace cdm::win {

// What started a navigation of the top document, as far as the runtime tells it. A
// runtime too old to say the kind counts every navigation as the page's own.
shell::NavigationCause navigation_cause(ICoreWebView2NavigationStartingEventArgs* args);

// A key the runtime offers the host before the page (its virtual-key code), with the
// modifiers held now.
shell::KeyPress key_press(UINT virtual_key);

// Leaves in the runtime's menu only what the core's rule keeps, without separators at
// either end or side by side; an empty menu is not shown.
void filter_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);

}  // namespace cdm::win
