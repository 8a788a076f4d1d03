// What may take the window away from the application's page, and what a dead web view
// leads to: the rules both shells follow, without a window.
#include "shell/page_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/context_menu.hpp"
#include "shell/view_recovery.hpp"

namespace cdm::shell {
namespace {

TEST(PageGuard, TheOriginOfAnAddressIsItsSchemeHostAndPortAsWritten) {
    struct Case {
        std::string url;
        std::string origin;
    };
    const std::vector<Case> cases = {
        {"http://brelvanth.localhost/", "http://brelvanth.localhost"},
        {"http://brelvanth.localhost", "http://brelvanth.localhost"},
        {"http://brelvanth.localhost/index.html?x=1#top", "http://brelvanth.localhost"},
        {"http://brelvanth.localhost?x", "http://brelvanth.localhost"},
        {"brelvanth://localhost/a/b", "brelvanth://localhost"},
        {"http://127.0.0.1:8080/frame", "http://127.0.0.1:8080"},
        {"http://brelvanth.localhost.example.com/", "http://brelvanth.localhost.example.com"},
        {"http://user@brelvanth.localhost/", ""},
        {"file:///C:/Users/someone/a.pdf", ""},
        {"about:blank", ""},
        {"about:srcdoc", ""},
        {"data:text/html,<p>x</p>", ""},
        {"blob:http://brelvanth.localhost/0b1c", ""},
        {"", ""},
        {"//brelvanth.localhost/", ""},
        {"1http://brelvanth.localhost/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

TEST(PageGuard, ThePageGoesWhereItNavigatesButTheUserNeverTakesTheWindowOffTheAppsOrigin) {
    const std::string app = "http://brelvanth.localhost";
    using C = NavigationCause;
    struct Case {
        std::string url;
        NavigationCause cause;
        bool allowed;
    };
    const std::vector<Case> cases = {
        // The app's own origin: whatever leads there.
        {app + "/", C::host, true},
        {app + "/", C::page, true},
        {app + "/index.html?x=1#top", C::history_step, true},
        {app + "/", C::other_click, true},
        // The page's own navigations go on, also to other origins (a plain link click,
        // a script, a reload of a page it went to).
        {"http://127.0.0.1:8080/away", C::page, true},
        {"https://example.com/", C::page, true},
        {"about:blank", C::page, true},
        // What the user does to the window never leaves the origin.
        {"http://127.0.0.1:8080/away", C::history_step, false},
        {"https://example.com/", C::other_click, false},
        {"http://brelvanth.localhost.example.com/", C::history_step, false},
        {"http://user@brelvanth.localhost/", C::history_step, false},
        {"about:blank", C::history_step, false},
        // Nothing dropped in is opened, not even an address of the app's.
        {"file:///C:/Users/someone/Documents/a.pdf", C::drop, false},
        {"https://example.com/", C::drop, false},
        {app + "/", C::drop, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(may_navigate({c.url, c.cause}, app), c.allowed) << c.url << " cause " << static_cast<int>(c.cause);
    // Without a known origin of its own nothing counts as the app's.
    EXPECT_FALSE(may_navigate({"", C::history_step}, ""));
}

TEST(PageGuard, NoNewWindowAndOnlyDragsOfThePageItself) {
    EXPECT_FALSE(may_open_window());
    EXPECT_TRUE(may_drop(true));
    EXPECT_FALSE(may_drop(false));
}

// A drag from another program never reaches the page; one local folder fills the
// folder field, anything else is refused. The page's own drags stay the view's.
TEST(PageGuard, ADropFromElsewhereFillsTheFolderFieldWithOneFolderOnly) {
    struct Case {
        bool started_in_the_view, one_local_folder;
        DropOutcome expected;
    };
    const Case cases[] = {
        {true, false, DropOutcome::into_view},
        {true, true, DropOutcome::into_view},
        {false, true, DropOutcome::fill_folder_field},
        {false, false, DropOutcome::refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drop_outcome(c.started_in_the_view, c.one_local_folder), c.expected)
            << c.started_in_the_view << " " << c.one_local_folder;
}

TEST(ViewRecovery, TheFirstFailureReloadsAndASecondOneSoonAfterGivesUp) {
    using namespace std::chrono_literals;
    const ViewFailures::Clock::time_point t0{};
    struct Case {
        std::vector<std::chrono::milliseconds> at;  // failure times after t0
        std::vector<ViewRecovery> expected;
    };
    using R = ViewRecovery;
    const std::vector<Case> cases = {
        {{0ms}, {R::reload}},
        {{0ms, 1ms}, {R::reload, R::give_up}},
        {{0ms, 29'999ms}, {R::reload, R::give_up}},
        {{0ms, 30'000ms}, {R::reload, R::reload}},
        {{0ms, 60'000ms, 61'000ms}, {R::reload, R::reload, R::give_up}},
    };
    for (const auto& c : cases) {
        ViewFailures failures;
        std::vector<ViewRecovery> got;
        for (const auto at : c.at) got.push_back(failures.ended(t0 + at));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ViewRecovery, AViewThatStopsAnsweringIsAskedAboutNeverEndedAndNeverCountedAsAFailure) {
    using namespace std::chrono_literals;
    const ViewFailures::Clock::time_point t0{};
    using A = UnresponsiveAction;
    // Steps: u = report that the view does not answer, w = the user waits, r = the
    // user reloads, a = the view answers again, e = the process ended.
    struct Case {
        const char* name;
        std::vector<std::pair<char, std::chrono::milliseconds>> steps;
        std::vector<A> asked;            // what each 'u' gave, in order
        std::vector<ViewRecovery> ends;  // what each 'e' gave, in order
    };
    using R = ViewRecovery;
    const std::vector<Case> cases = {
        {"the first report asks", {{'u', 0ms}}, {A::ask}, {}},
        {"reports while the question is open ask nothing more",
         {{'u', 0ms}, {'u', 5s}, {'u', 10s}},
         {A::ask, A::nothing, A::nothing},
         {}},
        {"after waiting, reports within the patience ask nothing, later ones ask again",
         {{'u', 0ms}, {'w', 1s}, {'u', 5s}, {'u', 20s}, {'u', 21s}},
         {A::ask, A::nothing, A::nothing, A::ask},
         {}},
        {"after a reload the next report asks at once", {{'u', 0ms}, {'r', 1s}, {'u', 2s}}, {A::ask, A::ask}, {}},
        {"a view that answers again is asked again at its next hang",
         {{'u', 0ms}, {'w', 1s}, {'a', 2s}, {'u', 3s}},
         {A::ask, A::ask},
         {}},
        {"hangs and reloads never count towards ending the program",
         {{'u', 0ms}, {'r', 1s}, {'u', 2s}, {'r', 3s}, {'e', 4s}},
         {A::ask, A::ask},
         {R::reload}},
        {"a process that ends while asked closes the question",
         {{'u', 0ms}, {'e', 1s}, {'u', 2s}},
         {A::ask, A::ask},
         {R::reload}},
    };
    for (const auto& c : cases) {
        ViewFailures failures;
        std::vector<A> asked;
        std::vector<ViewRecovery> ends;
        for (const auto& [step, at] : c.steps) {
            switch (step) {
                case 'u': asked.push_back(failures.unresponsive(t0 + at)); break;
                case 'w': failures.answered(true, t0 + at); break;
                case 'r': failures.answered(false, t0 + at); break;
                case 'a': failures.responsive(); break;
                case 'e': ends.push_back(failures.ended(t0 + at)); break;
                default: FAIL() << step;
            }
        }
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
    }
}

TEST(ContextMenu, EditingEntriesInAFieldCopyOfASelectionElsewhereNothingOfABrowser) {
    using E = MenuEntry;
    const std::vector<E> editing = {E::undo,  E::redo,        E::cut,    E::copy,
                                    E::paste, E::paste_plain, E::remove, E::select_all};
    for (const E entry : editing) {
        EXPECT_TRUE(keep_menu_entry(entry, {true, false})) << static_cast<int>(entry);
        EXPECT_TRUE(keep_menu_entry(entry, {true, true})) << static_cast<int>(entry);
        EXPECT_EQ(keep_menu_entry(entry, {false, true}), entry == E::copy) << static_cast<int>(entry);
        EXPECT_FALSE(keep_menu_entry(entry, {false, false})) << static_cast<int>(entry);
    }
    for (const MenuTarget target :
         {MenuTarget{true, true}, MenuTarget{true, false}, MenuTarget{false, true}, MenuTarget{false, false}})
        EXPECT_FALSE(keep_menu_entry(E::other, target));
}

}  // namespace
}  // namespace cdm::shell
