// Which keys are a browser's, the page's or the host's: the same on every platform.
#include "shell/browser_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cdm::shell {
namespace {

// Checks whether key_role leaves a key press to the browser, the page or the host's folder
// chooser. Two small builders make most of the presses, one for a character held with Ctrl and one
// for a named key, and a single table pairs each press with a label and the expected role. The
// loop at the end classifies each row on its own, so rows share no state and their order carries
// no meaning.
KeyPress ctrl(char c, bool shift = false) { return {NamedKey::none, c, true, shift, false}; }
// The fields run named key, character, Ctrl, Shift, Alt. The character is 0 here, as the named key
// is none in ctrl(), so named(NamedKey::left, false, false, true) is Alt+Left.
KeyPress named(NamedKey key, bool ctrl = false, bool shift = false, bool alt = false) {
    return {key, 0, ctrl, shift, alt};
}

TEST(BrowserKeys, ReloadPrintFindHistoryZoomAndDeveloperToolsAreTheBrowsersEditingAndTypingThePages) {
    using R = KeyRole;
    struct Case {
        const char* name;
        // Written out in full where the helpers cannot express it: a character without Ctrl, or
        // AltGr+0, which arrives as Ctrl+Alt with '0' and must not be taken for Ctrl+0.
        KeyPress key;
        KeyRole role;
    };
    // Several rows differ in one modifier only: Ctrl+C is the page's but Ctrl+Shift+C the
    // browser's, and Ctrl+O is the host's but Ctrl+Shift+O the page's. A rule that ignored Shift
    // would fail on one of each pair.
    const std::vector<Case> cases = {
        // Reload, in every spelling.
        {"F5", named(NamedKey::f5), R::browser},
        {"Ctrl+F5", named(NamedKey::f5, true), R::browser},
        {"Shift+F5", named(NamedKey::f5, false, true), R::browser},
        {"Ctrl+R", ctrl('r'), R::browser},
        {"Ctrl+Shift+R", ctrl('r', true), R::browser},
        {"Refresh key", named(NamedKey::browser_refresh), R::browser},
        // Print, find, save, source, history, downloads, new windows.
        {"Ctrl+P", ctrl('p'), R::browser},
        {"Ctrl+F", ctrl('f'), R::browser},
        {"F3", named(NamedKey::f3), R::browser},
        {"Ctrl+G", ctrl('g'), R::browser},
        {"Ctrl+S", ctrl('s'), R::browser},
        {"Ctrl+U", ctrl('u'), R::browser},
        {"Ctrl+H", ctrl('h'), R::browser},
        {"Ctrl+J", ctrl('j'), R::browser},
        {"Ctrl+N", ctrl('n'), R::browser},
        {"Ctrl+T", ctrl('t'), R::browser},
        {"Ctrl+W", ctrl('w'), R::browser},
        {"F7", named(NamedKey::f7), R::browser},
        // History steps.
        {"Alt+Left", named(NamedKey::left, false, false, true), R::browser},
        {"Alt+Right", named(NamedKey::right, false, false, true), R::browser},
        {"Alt+Home", named(NamedKey::home, false, false, true), R::browser},
        {"Back key", named(NamedKey::browser_back), R::browser},
        {"Forward key", named(NamedKey::browser_forward), R::browser},
        // Zoom.
        {"Ctrl++", ctrl('+'), R::browser},
        {"Ctrl+=", ctrl('='), R::browser},
        {"Ctrl+-", ctrl('-'), R::browser},
        {"Ctrl+0", ctrl('0'), R::browser},
        // Developer tools.
        {"F12", named(NamedKey::f12), R::browser},
        {"Ctrl+Shift+I", ctrl('i', true), R::browser},
        {"Ctrl+Shift+J", ctrl('j', true), R::browser},
        {"Ctrl+Shift+C", ctrl('c', true), R::browser},
        // Editing keys and typing stay the page's.
        {"Ctrl+C", ctrl('c'), R::page},
        {"Ctrl+V", ctrl('v'), R::page},
        {"Ctrl+X", ctrl('x'), R::page},
        {"Ctrl+A", ctrl('a'), R::page},
        {"Ctrl+Z", ctrl('z'), R::page},
        {"Ctrl+Shift+Z", ctrl('z', true), R::page},
        {"Ctrl+Y", ctrl('y'), R::page},
        {"Ctrl+I", ctrl('i'), R::page},
        {"Ctrl+Left (a word back)", named(NamedKey::left, true), R::page},
        {"Left", named(NamedKey::left), R::page},
        {"Shift+Home", named(NamedKey::home, false, true), R::page},
        {"r", {NamedKey::none, 'r', false, false, false}, R::page},
        {"Shift+R", {NamedKey::none, 'r', false, true, false}, R::page},
        {"AltGr+0 (Ctrl+Alt)", {NamedKey::none, '0', true, false, true}, R::page},
        {"Enter", named(NamedKey::other), R::page},
        {"Ctrl+Enter", named(NamedKey::other, true), R::page},
        // The host's own: the folder chooser.
        {"Ctrl+O", ctrl('o'), R::choose_folder},
        {"Ctrl+Shift+O", ctrl('o', true), R::page},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports every wrong row by its label.
    for (const auto& c : cases) EXPECT_EQ(key_role(c.key), c.role) << c.name;
}

}  // namespace
}  // namespace cdm::shell
