// The window built from its settings, one setting turned away from the application's
// own value per case: the real window and web view under the test's own Xvfb, observed
// where the window manager and the engine read them (the window's X11 properties and
// hints, WebKit's settings and the view's state), and by what they do (the zoom keys
// pressed through XTest, the proxy taking the view's requests, the frozen prototype
// seen by the page).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/origins.hpp"
#include "platform/linux/main_window.hpp"
#include "startup/startup.hpp"
#include "support.hpp"

// Xlib's macros (None, Bool, Status) last: they clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace cdm::gtk {
namespace {

using namespace std::chrono_literals;

// Runs GTK's loop until `done`, or for at most `limit`; returns done().
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the clock, so one that comes true during the last sleep
    // still counts, and one that already holds returns without running the loop.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The condition never holds, so the loop runs for the whole time; reaching the limit is no failure
// here.
void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

// The toplevel of the test's one window and its web view.
GtkWindow* the_window() {
    // Other toplevels may exist, so only one whose direct child is a web view counts. With none
    // the result is null; with several it is the last in the list.
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item; item = item->next)
        if (gtk_bin_get_child(GTK_BIN(item->data)) && WEBKIT_IS_WEB_VIEW(gtk_bin_get_child(GTK_BIN(item->data))))
            found = GTK_WINDOW(item->data);
    // Only the list itself is the caller's to free; the windows in it are borrowed.
    g_list_free(toplevels);
    return found;
}

// What the window and its view show the window manager and the engine.
struct Observed {
    // Borrowed handles, filled in by with_window() and valid only until it gives the window up, so
    // a check must not keep them.
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    Display* display = nullptr;
    Window xid = 0;

    // False has the server make an atom for a name it does not know yet, so the result can be
    // compared without a case for None.
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    // Xlib returns items of format 32 as C longs, 8 bytes each on 64-bit Linux, hence the cast to
    // long and not to a 32-bit type. At most 64 items are read. A property that is absent or has
    // another type or format gives an empty vector.
    std::vector<long> longs(const char* property, Atom type) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display, xid, atom(property), 0, 64, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        // A buffer can come back even when the format is not the one wanted, so freeing it does
        // not depend on the check above.
        if (data) XFree(data);
        return values;
    }
    // As longs(), for properties of format 8. The limit counts units of 32 bits, so 1024 allows
    // 4096 bytes, and the length comes from `count`, not from a terminating zero.
    std::string text(const char* property, Atom type) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, xid, atom(property), 0, 1024, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            value.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        return value;
    }
    bool in_state(const char* state) const {
        const auto states = longs("_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), static_cast<long>(atom(state))) != states.end();
    }
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    std::vector<long> motif() const {
        auto hints = longs("_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
        // Pads an absent property to five zeros, so callers can index the fields unchecked and
        // find no flag set.
        hints.resize(5, 0);
        return hints;
    }
    // Flag 1 says that the functions field counts. Functions 3 (all, and resize) means everything
    // but resizing: true for mwm_resize, false for mwm_close. Functions 8, without the "all" bit,
    // allows only minimizing, so mwm_resize is taken.
    bool function_taken(long function) const {
        const auto hints = motif();
        if (!(hints[0] & 1)) return false;  // no functions stated: all of them
        // With "all" set the others are the ones taken away.
        return (hints[1] & 1) ? (hints[1] & function) != 0 : (hints[1] & function) == 0;
    }
    XSizeHints size_hints() const {
        // Zeroed first: a window without size hints leaves flags at 0, so a check must look at
        // PMinSize or PMaxSize before it reads a size.
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(display, xid, &hints, &supplied);
        return hints;
    }
    // Three answers: true, false, and nullopt when the window has no hints or does not state this
    // one. Only a stated false means that it refuses the focus.
    std::optional<bool> input_hint() const {
        XWMHints* hints = XGetWMHints(display, xid);
        if (!hints) return std::nullopt;
        std::optional<bool> input;
        if (hints->flags & InputHint) input = hints->input != 0;
        XFree(hints);
        return input;
    }
    // The X server's own values, not GTK's record of what it asked for.
    XWindowAttributes attributes() const {
        XWindowAttributes a{};
        XGetWindowAttributes(display, xid, &a);
        return a;
    }
    // Translates the window's top left corner to the root window. The x and y in its attributes
    // would not do: they are relative to the parent, which is a frame when a window manager has
    // put one around it.
    std::pair<int, int> position() const {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }
    WebKitSettings* settings() const { return webkit_web_view_get_settings(view); }
    // A script's value in the page's own world, as text.
    std::string page_value(const char* script) const {
        struct Result {
            bool done = false;
            std::string text;
        } result;
        // The script runs in the web process and its result arrives through the main loop, so the
        // call only starts it and the pumping below waits for the callback.
        webkit_web_view_evaluate_javascript(
            view, script, -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* r = static_cast<Result*>(data);
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
                // A script that throws gives no value; the text then stays empty and the caller's
                // comparison fails.
                if (value) {
                    char* text = jsc_value_to_string(value);
                    r->text = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                // Set after a failed script too, so the caller does not wait out the limit.
                r->done = true;
            },
            &result);
        pump_until([&] { return result.done; });
        return result.text;
    }
    // Presses the key with Ctrl held, through XTest, to the focused window.
    void press_with_ctrl(KeySym key) const {
        // XTest takes key codes, which depend on the keyboard map, so the symbols are looked up
        // first.
        const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(display, key);
        // Ctrl goes down first and up last, so that the key arrives with it held. A Ctrl left down
        // would turn later keys into shortcuts as well.
        XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
        // The key events sit in Xlib's buffer until flushed. Nothing marks the moment when the
        // view has dealt with them, so the loop then runs for a fixed time.
        XFlush(display);
        pump_for(200ms);
    }
};

// A listening socket that keeps the first bytes of every connection: the proxy.
struct Listener {
    GSocketService* service = g_socket_service_new();
    guint16 port = 0;
    std::string received;

    Listener() {
        // The system picks a free port; 0 means that none could be had, which the test checks
        // before it uses the address.
        port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service), nullptr, nullptr);
        // The handler is given this object's address, so a Listener must stay where it was built
        // while the service runs.
        g_signal_connect(service, "incoming",
                         G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
                             auto* self = static_cast<Listener*>(data);
                             char buffer[512];
                             GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
                             // One read of at most 512 bytes is enough: a plain HTTP request to a
                             // proxy carries the full address in its first line, so the wanted
                             // host name is at the start.
                             const gssize read = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
                             // 0 is a closed connection and -1 an error; neither adds to what was
                             // received.
                             if (read > 0) self->received.append(buffer, static_cast<std::size_t>(read));
                             // No reference to the connection is kept and no reply is written: the
                             // request alone is the evidence.
                             return TRUE;
                         }),
                         this);
        g_socket_service_start(service);
    }
    // Connections stop and the port closes before the service is let go, since its handler writes
    // into this object.
    ~Listener() {
        g_socket_service_stop(service);
        g_socket_listener_close(G_SOCKET_LISTENER(service));
        g_object_unref(service);
    }
};

// The tests share one host core, made once for the suite, while each call of with_window() builds
// and drops a window of its own.
class WindowSettingsTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The profile and caches of these windows stay in the test's own folder.
        home_ = new cdm::test::TempDir();
        // Set before GTK starts and before there is a view: GLib looks the XDG folders up once and
        // then keeps them.
        g_setenv("XDG_DATA_HOME", (home_->path() / "data").c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (home_->path() / "cache").c_str(), TRUE);
        g_setenv("CDM_BRIDGE_TRANSPORT", "scheme", TRUE);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
        auto context = config::build_app_context();
        ASSERT_TRUE(context.has_value()) << context.error();
        const base::Origins origins = os::host_origins();
        auto builder = startup::create_host_builder(origins);
        core_ = new std::shared_ptr<startup::HostCore>(std::make_shared<startup::HostCore>(
            startup::HostCore{std::move(*context), origins, std::move(builder.pool), std::move(builder.registry)}));
    }
    static void TearDownTestSuite() {
        // The core goes first, so that the folder object outlives it.
        delete core_;
        delete home_;
    }

    // Builds the window from `settings`, waits until it is on the display (or, when it
    // stays hidden, until its content is made) and hands it to `observe`.
    void with_window(const config::WindowSettings& settings, const std::function<void(const Observed&)>& observe,
                     bool wait_for_page = false) {
        WindowOptions options;
        // An empty handler, so that a window's end cannot end the test process.
        options.end_program = [](int) {};
        auto made = create_window(settings, *core_, options, ui_);
        // A failed ASSERT leaves only this method, so the table goes on with its next row.
        ASSERT_TRUE(made.has_value()) << made.error();
        Observed seen;
        seen.window = the_window();
        ASSERT_NE(seen.window, nullptr);
        seen.view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(seen.window)));
        seen.display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        // The X11 id comes with realizing the widget, not with showing it, so a hidden window can
        // be observed too, provided it has been realized.
        seen.xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(seen.window)));
        // A hidden window never becomes mapped; waiting for it would use up the limit and fail.
        if (settings.visible) {
            EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(seen.window)) != FALSE; }));
        }
        if (wait_for_page) {
            EXPECT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(seen.view); }, 15000ms));
        }
        // Being mapped or loaded does not mean that the window's properties have settled, and no
        // event says when they have, hence a fixed time.
        pump_for(100ms);
        // Returns once the server has handled all requests sent so far, so that the reads in
        // `observe` see their effect. False keeps the queued events for GTK.
        XSync(seen.display, False);
        observe(seen);
        // The window goes before the next one is built, so that the_window() finds the right one;
        // the loop then runs what teardown left queued.
        made->reset();
        pump_for(50ms);
    }

    static inline cdm::test::TempDir* home_ = nullptr;
    // A pointer to the shared pointer, so that TearDownTestSuite() decides when this reference
    // goes, not the destruction of statics after main().
    static inline std::shared_ptr<startup::HostCore>* core_ = nullptr;
    // The function given here is the dispatcher's wake-up: it queues a handler on the main loop,
    // which drains the dispatcher there. It names ui_ while ui_ is still being built, which is
    // fine as long as it is called only afterwards.
    transport::UiDispatcher ui_{[this] {
        // GLib allows this call from any thread, and the handler runs in the main loop. Default
        // priority puts it level with ordinary events instead of behind them, as idle priority
        // would.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) {
                // One drain for each wake-up; the source then removes itself.
                static_cast<transport::UiDispatcher*>(data)->drain();
                return G_SOURCE_REMOVE;
            },
            &ui_, nullptr);
    }};
};

// MWM function bits.
constexpr long mwm_resize = 2, mwm_minimize = 8, mwm_maximize = 16, mwm_close = 32;

struct Case {
    const char* name;
    // Changes a fresh copy of the application's settings in place, before the window is built.
    std::function<void(config::WindowSettings&)> flip;
    // Runs while the window is alive, after the waits in with_window().
    std::function<void(const Observed&)> check;
    // For checks that press keys in the page and so need it loaded.
    bool wait_for_page = false;
};

TEST_F(WindowSettingsTable, EachSettingHasItsEffectOnTheWindowOrItsView) {
    // The data folder row's lambdas hold this by reference, so it must outlive the table.
    const std::string data_folder = (home_->path() / "own-profile").string();
    // The first row pins the application's own values, so that what a later row sees can be put
    // down to its flip. A new setting needs its default checked there and a row of its own.
    const std::vector<Case> cases = {
        {"the application's own values", [](config::WindowSettings&) {},
         [](const Observed& o) {
             EXPECT_EQ(o.text("WM_WINDOW_ROLE", XA_STRING), "main");
             EXPECT_EQ(o.text("_NET_WM_NAME", o.atom("UTF8_STRING")), "Brelvanth CDM & Document Intelligence Studio");
             EXPECT_EQ(o.attributes().width, 1180);
             EXPECT_EQ(o.attributes().height, 760);
             EXPECT_EQ(o.attributes().map_state, IsViewable);
             EXPECT_FALSE(o.size_hints().flags & PMaxSize);
             for (long f : {mwm_resize, mwm_minimize, mwm_maximize, mwm_close}) EXPECT_FALSE(o.function_taken(f)) << f;
             EXPECT_FALSE(o.motif()[0] & 2) << "decorations left to the window manager";
             EXPECT_EQ(o.longs("_NET_WM_STATE", XA_ATOM), std::vector<long>{});
             // Accepts both a stated true and no statement at all.
             EXPECT_NE(o.input_hint(), std::optional<bool>(false));
             // A user time of 0 asks the window manager not to focus the window when it appears.
             // Any other value passes, and so does no property.
             EXPECT_EQ(o.longs("_NET_WM_USER_TIME", XA_CARDINAL) == std::vector<long>{0}, false);
             EXPECT_FALSE(webkit_web_view_is_ephemeral(o.view));
             EXPECT_TRUE(webkit_settings_get_enable_javascript_markup(o.settings()));
             EXPECT_FALSE(webkit_settings_get_enable_developer_extras(o.settings()));
             GdkRGBA colour{};
             webkit_web_view_get_background_color(o.view, &colour);
             // GdkRGBA channels run from 0 to 1. Half a step of tolerance allows for rounding but
             // not for a neighbouring value.
             EXPECT_NEAR(colour.red * 255, config::page_background_colour[0], 0.5);
             EXPECT_NEAR(colour.blue * 255, config::page_background_colour[2], 0.5);
         }},
        {"label", [](config::WindowSettings& s) { s.label = "second"; },
         [](const Observed& o) { EXPECT_EQ(o.text("WM_WINDOW_ROLE", XA_STRING), "second"); }},
        {"title", [](config::WindowSettings& s) { s.title = "Another title"; },
         [](const Observed& o) { EXPECT_EQ(o.text("_NET_WM_NAME", o.atom("UTF8_STRING")), "Another title"); }},
        {"width and height",
         [](config::WindowSettings& s) {
             s.width = 640;
             s.height = 480;
         },
         [](const Observed& o) {
             EXPECT_EQ(o.attributes().width, 640);
             EXPECT_EQ(o.attributes().height, 480);
         }},
        {"position instead of centred",
         [](config::WindowSettings& s) {
             // Centring is turned off as well, since both settings say where the window goes. At
             // 1180 by 760, a centred window would be at 37, 53 only on a screen of 1254 by 866,
             // so a centred one is not taken for a placed one.
             s.centred = false;
             s.position = shell::Position{37, 53};
         },
         [](const Observed& o) {
             EXPECT_EQ(o.position(), (std::pair<int, int>{37, 53}));
         }},
        {"minimum and maximum size",
         [](config::WindowSettings& s) {
             s.min_width = 400;
             s.min_height = 300;
             s.max_width = 1600;
             s.max_height = 1000;
         },
         [](const Observed& o) {
             const XSizeHints h = o.size_hints();
             // A size in the hints counts only when its flag is set, so a missing flag ends the
             // check here.
             ASSERT_TRUE(h.flags & PMinSize);
             ASSERT_TRUE(h.flags & PMaxSize);
             EXPECT_EQ(h.min_width, 400);
             EXPECT_EQ(h.min_height, 300);
             EXPECT_EQ(h.max_width, 1600);
             EXPECT_EQ(h.max_height, 1000);
         }},
        {"not resizable", [](config::WindowSettings& s) { s.resizable = false; },
         [](const Observed& o) {
             const XSizeHints h = o.size_hints();
             ASSERT_TRUE((h.flags & PMinSize) && (h.flags & PMaxSize));
             // X11 hints have no flag for a fixed size; an equal minimum and maximum say it,
             // whatever the size is.
             EXPECT_EQ(h.min_width, h.max_width);
             EXPECT_EQ(h.min_height, h.max_height);
             EXPECT_TRUE(o.function_taken(mwm_resize));
             // Maximizing is a resize too, so it must go along with resizing.
             EXPECT_TRUE(o.function_taken(mwm_maximize));
         }},
        {"not maximizable", [](config::WindowSettings& s) { s.maximizable = false; },
         [](const Observed& o) {
             EXPECT_TRUE(o.function_taken(mwm_maximize));
             // The others must stay: without these lines, a window that lost every function would
             // pass.
             EXPECT_FALSE(o.function_taken(mwm_minimize));
             EXPECT_FALSE(o.function_taken(mwm_close));
         }},
        {"not minimizable", [](config::WindowSettings& s) { s.minimizable = false; },
         [](const Observed& o) {
             EXPECT_TRUE(o.function_taken(mwm_minimize));
             EXPECT_FALSE(o.function_taken(mwm_maximize));
         }},
        {"not closable", [](config::WindowSettings& s) { s.closable = false; },
         [](const Observed& o) {
             EXPECT_TRUE(o.function_taken(mwm_close));
             EXPECT_FALSE(o.function_taken(mwm_resize));
         }},
        {"fullscreen", [](config::WindowSettings& s) { s.fullscreen = true; },
         [](const Observed& o) { EXPECT_TRUE(o.in_state("_NET_WM_STATE_FULLSCREEN")); }},
        {"maximized", [](config::WindowSettings& s) { s.maximized = true; },
         [](const Observed& o) {
             // Maximized is two states, one for each direction, and a window can have just one of
             // them.
             EXPECT_TRUE(o.in_state("_NET_WM_STATE_MAXIMIZED_HORZ"));
             EXPECT_TRUE(o.in_state("_NET_WM_STATE_MAXIMIZED_VERT"));
         }},
        {"not visible", [](config::WindowSettings& s) { s.visible = false; },
         [](const Observed& o) { EXPECT_EQ(o.attributes().map_state, IsUnmapped); }},
        {"not focused at start", [](config::WindowSettings& s) { s.focused = false; },
         [](const Observed& o) {
             EXPECT_EQ(o.longs("_NET_WM_USER_TIME", XA_CARDINAL), std::vector<long>{0});
             EXPECT_NE(o.input_hint(), std::optional<bool>(false)) << "it can still take the focus";
         }},
        {"not focusable", [](config::WindowSettings& s) { s.focusable = false; },
         [](const Observed& o) {
             // Both are needed: the hint refuses the focus for good, the user time of 0 refuses it
             // at the start.
             EXPECT_EQ(o.input_hint(), std::optional<bool>(false));
             EXPECT_EQ(o.longs("_NET_WM_USER_TIME", XA_CARDINAL), std::vector<long>{0});
         }},
        {"no decorations", [](config::WindowSettings& s) { s.decorations = false; },
         [](const Observed& o) {
             const auto hints = o.motif();
             // The flag is checked as well because motif() pads with zeros: hints[2] would be 0
             // even for a window without the property.
             EXPECT_TRUE(hints[0] & 2);
             EXPECT_EQ(hints[2], 0);
         }},
        {"always on top", [](config::WindowSettings& s) { s.always_on_top = true; },
         [](const Observed& o) {
             EXPECT_TRUE(o.in_state("_NET_WM_STATE_ABOVE"));
             EXPECT_FALSE(o.in_state("_NET_WM_STATE_BELOW"));
         }},
        {"always at the bottom", [](config::WindowSettings& s) { s.always_on_bottom = true; },
         [](const Observed& o) {
             EXPECT_TRUE(o.in_state("_NET_WM_STATE_BELOW"));
             EXPECT_FALSE(o.in_state("_NET_WM_STATE_ABOVE"));
         }},
        {"hidden from the taskbar", [](config::WindowSettings& s) { s.skip_taskbar = true; },
         [](const Observed& o) { EXPECT_TRUE(o.in_state("_NET_WM_STATE_SKIP_TASKBAR")); }},
        {"another background colour",
         [](config::WindowSettings& s) {
             s.background_colour = {{0x20, 0x40, 0x80, 0xff}};
         },
         [](const Observed& o) {
             GdkRGBA colour{};
             webkit_web_view_get_background_color(o.view, &colour);
             // The three channels differ, so a swapped pair would show.
             EXPECT_NEAR(colour.red * 255, 0x20, 0.5);
             EXPECT_NEAR(colour.green * 255, 0x40, 0.5);
             EXPECT_NEAR(colour.blue * 255, 0x80, 0.5);
         }},
        {"private browsing", [](config::WindowSettings& s) { s.private_browsing = true; },
         [](const Observed& o) { EXPECT_TRUE(webkit_web_view_is_ephemeral(o.view)); }},
        {"data folder", [&](config::WindowSettings& s) { s.data_folder = data_folder; },
         [&](const Observed& o) {
             WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(o.view);
             ASSERT_NE(manager, nullptr);
             EXPECT_STREQ(webkit_website_data_manager_get_base_data_directory(manager), data_folder.c_str());
         }},
        {"user agent", [](config::WindowSettings& s) { s.user_agent = "CdmStudioTest/1.0"; },
         [](const Observed& o) { EXPECT_STREQ(webkit_settings_get_user_agent(o.settings()), "CdmStudioTest/1.0"); }},
        {"scripts disabled", [](config::WindowSettings& s) { s.scripts_disabled = true; },
         [](const Observed& o) { EXPECT_FALSE(webkit_settings_get_enable_javascript_markup(o.settings())); }},
        {"developer tools", [](config::WindowSettings& s) { s.devtools = true; },
         [](const Observed& o) { EXPECT_TRUE(webkit_settings_get_enable_developer_extras(o.settings())); }},
        {"zoom keys", [](config::WindowSettings& s) { s.zoom_keys = true; },
         [](const Observed& o) {
             // The comparisons below are made against 1.0, so another starting level ends the
             // check.
             ASSERT_DOUBLE_EQ(webkit_web_view_get_zoom_level(o.view), 1.0);
             o.press_with_ctrl(XK_equal);
             EXPECT_GT(webkit_web_view_get_zoom_level(o.view), 1.05);
             // Back to 1.0 in between, so that the minus key has to go below it and not merely
             // undo the step up.
             o.press_with_ctrl(XK_0);
             EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(o.view), 1.0);
             o.press_with_ctrl(XK_minus);
             EXPECT_LT(webkit_web_view_get_zoom_level(o.view), 0.95);
         },
         true},
        {"no zoom keys (the application's)", [](config::WindowSettings&) {},
         [](const Observed& o) {
             // One step up and two down: if the keys worked, the level would end below 1.0. A
             // single pair could cancel out and hide that.
             o.press_with_ctrl(XK_equal);
             o.press_with_ctrl(XK_minus);
             o.press_with_ctrl(XK_minus);
             EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(o.view), 1.0);
         },
         true},
    };
    for (const Case& c : cases) {
        // Names the row in every failure reported from its lambdas and from with_window().
        SCOPED_TRACE(c.name);
        // Fresh settings for each row, so that no flip reaches the next one.
        config::WindowSettings settings = config::main_window_settings();
        c.flip(settings);
        with_window(settings, c.check, c.wait_for_page);
    }
}

// The proxy takes the view's requests: a request for another site arrives at it.
TEST_F(WindowSettingsTable, TheProxyTakesTheViewsRequests) {
    // Declared before the window is built, so that it is still listening when the window goes.
    Listener proxy;
    ASSERT_NE(proxy.port, 0);
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port);
    config::WindowSettings settings = config::main_window_settings();
    settings.proxy_url = proxy_url;
    with_window(
        settings,
        [&](const Observed& o) {
            // Setting src starts the request even though the image is in no document. The trailing
            // 'asked' only gives the script a plain value to return.
            o.page_value("new Image().src = 'http://proxied.example/picture.png'; 'asked'");
            // The script returns before the request has gone out. Pumping also runs the listener's
            // handler, which shares this loop. Names under .example are reserved and lead to no
            // real site.
            EXPECT_TRUE(pump_until([&] { return proxy.received.find("proxied.example") != std::string::npos; }))
                << "the proxy saw: " << proxy.received;
        },
        true);
}

// Host settings: the frozen prototype reaches the page before its own scripts.
TEST_F(WindowSettingsTable, TheFrozenPrototypeReachesThePage) {
    struct Row {
        bool freeze;
        const char* seen;
    };
    // The row without freezing shows that the page does not freeze the prototype by itself, so the
    // second row's result comes from the setting.
    for (const Row row : {Row{false, "false"}, Row{true, "true"}}) {
        SCOPED_TRACE(row.freeze ? "frozen" : "the application's: not frozen");
        (*core_)->context.config.freeze_prototype = row.freeze;
        // The flag is in the core that the tests share, not in the window's settings, so it is set
        // before the window is built and put back to false after the loop.
        with_window(
            config::main_window_settings(),
            [&](const Observed& o) { EXPECT_EQ(o.page_value("String(Object.isFrozen(Object.prototype))"), row.seen); },
            true);
    }
    (*core_)->context.config.freeze_prototype = false;
}

}  // namespace
}  // namespace cdm::gtk
