// Which keys are a browser's and not the application's. The window is a desktop
// application, not a browser tab: reloading, printing, finding, history steps, zoom,
// saving, viewing the source, new windows and the developer tools have no key. Editing
// keys (Ctrl with C, V, X, A, Z or Y) and every key the page handles itself reach the
// page; Ctrl+O is the host's own (the folder chooser).
//
// The shells describe a key press in these terms and do what the rule says: a web view
// that acts on browser keys by itself is told not to (or the key is stopped before it
// acts); one that has no such keys leaves them to the page.
#pragma once

namespace cdm::shell {

enum class NamedKey {
    none,  // a character key: see KeyPress::character
    f3,
    f5,
    f7,
    f12,
    left,
    right,
    home,
    browser_back,
    browser_forward,
    browser_refresh,
    browser_search,
    browser_home,
    other,
};

struct KeyPress {
    NamedKey named = NamedKey::none;
    // A character key: its unshifted character, a letter in lower case ('r', '0', '+',
    // '-', '='); 0 for a named key.
    char character = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

enum class KeyRole {
    page,           // the page's (editing keys, typing, its own shortcuts)
    browser,        // a browser's: it does nothing here
    choose_folder,  // the host's: opens the folder chooser for the page's folder field
};

constexpr KeyRole key_role(const KeyPress& key) {
    switch (key.named) {
        case NamedKey::f3:               // find next
        case NamedKey::f5:               // reload (also with Ctrl or Shift)
        case NamedKey::f7:               // caret browsing
        case NamedKey::f12:              // developer tools
        case NamedKey::browser_back:     // the keyboard's own browser keys
        case NamedKey::browser_forward:  //
        case NamedKey::browser_refresh:  //
        case NamedKey::browser_search:   //
        case NamedKey::browser_home: return KeyRole::browser;
        case NamedKey::left:
        case NamedKey::right:
        case NamedKey::home: return key.alt && !key.ctrl ? KeyRole::browser : KeyRole::page;  // history, home page
        case NamedKey::other: return KeyRole::page;
        case NamedKey::none: break;
    }
    if (!key.ctrl || key.alt) return KeyRole::page;
    switch (key.character) {
        case 'o': return key.shift ? KeyRole::page : KeyRole::choose_folder;
        case 'r':                           // reload
        case 'p':                           // print
        case 'f':                           // find
        case 'g':                           // find next / previous
        case 'h':                           // history
        case 'j':                           // downloads; with Shift, the console
        case 'u':                           // view source
        case 's':                           // save page
        case 'n':                           // new window
        case 't':                           // new tab
        case 'w':                           // close tab
        case 'd':                           // bookmark
        case 'l':                           // address bar
        case 'e':                           // search bar
        case 'k':                           //
        case '+':                           // zoom in
        case '=':                           //
        case '-':                           // zoom out
        case '0': return KeyRole::browser;  // zoom reset
        case 'i':
        case 'c': return key.shift ? KeyRole::browser : KeyRole::page;  // with Shift: developer tools
        default: return KeyRole::page;
    }
}

// The zoom keys, for a window whose settings turn them on: Ctrl with + (or =) zooms
// in, with - out, with 0 back to the page's own size.
enum class ZoomKey { none, in, out, reset };

constexpr ZoomKey zoom_key(const KeyPress& key) {
    if (key.named != NamedKey::none || !key.ctrl || key.alt) return ZoomKey::none;
    switch (key.character) {
        case '+':
        case '=': return ZoomKey::in;
        case '-': return ZoomKey::out;
        case '0': return ZoomKey::reset;
        default: return ZoomKey::none;
    }
}

}  // namespace cdm::shell
