/*
 * Sets GTK's dark preference either once from a fixed theme or continuously from the desktop. When
 * following, a D-Bus proxy for the settings portal is created first, then its signal is connected
 * and the current value read with ReadOne, or Read if that method is unknown. Any other failure,
 * apart from cancellation, leads to GNOME's GSettings. Both sources end in apply, which converts
 * the scheme to a theme and writes the GTK property. The callbacks carry a plain pointer to the
 * object, so its destructor has to cut off pending calls and signals alike.
 */
#include "platform/linux/desktop_appearance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "platform/linux/glib_ptr.hpp"
#include "shell/colour_scheme.hpp"

namespace cdm::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColourSchemeKey = "color-scheme";
constexpr const char* kGnomeInterfaceSchema = "org.gnome.desktop.interface";

using OwnedVariant = Owned<GVariant, g_variant_unref>;
using OwnedSchema = Owned<GSettingsSchema, g_settings_schema_unref>;
using OwnedSchemaKey = Owned<GSettingsSchemaKey, g_settings_schema_key_unref>;

void set_prefer_dark(shell::Theme theme) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const gboolean dark = theme == shell::Theme::dark;
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    // Written only when it differs, so a repeated value sends no property notification through
    // GTK.
    if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// The value inside however many variants wrap it (an older portal's Read adds one).
OwnedVariant unwrap(GVariant* value) {
    // Takes its own reference, leaving the caller's untouched. Each round swaps the wrapper for
    // its child: a uint32 1 inside two variants takes two rounds, and a bare uint32 takes none.
    OwnedVariant current(g_variant_ref(value));
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT))
        current.reset(g_variant_get_variant(current.get()));
    return current;
}

// A null error matches nothing, so a successful call counts as not cancelled.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// Reads the desktop's preference once and follows its changes. Every asynchronous call
// carries `cancellable`, cancelled when this goes: their callbacks then see
// G_IO_ERROR_CANCELLED and never touch the object again.
class DesktopAppearance {
public:
    // Returns before any preference is known; GTK keeps its current setting until the first answer
    // arrives.
    DesktopAppearance() : cancellable_(ObjectRef<GCancellable>::adopt(g_cancellable_new())) {
        g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr, kPortalName,
                                 kPortalPath, kPortalInterface, cancellable_.get(), on_proxy_ready, this);
    }

    // Cancelling covers the calls in flight. The signal handlers need disconnecting as well, since
    // they hold this pointer and the proxy or settings object may outlive the reference held here.
    ~DesktopAppearance() {
        g_cancellable_cancel(cancellable_.get());
        if (portal_ && portal_signal_) g_signal_handler_disconnect(portal_.get(), portal_signal_);
        if (gnome_ && gnome_signal_) g_signal_handler_disconnect(gnome_.get(), gnome_signal_);
    }

    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

private:
    // The window's own theme is passed as unset because this object exists only when none was
    // given, which leaves the decision to the desktop.
    void apply(shell::ColourScheme desktop) { set_prefer_dark(shell::window_theme(std::nullopt, desktop)); }

    // A portal's answer or change: the value is a uint32 (possibly wrapped).
    void apply_portal_value(GVariant* value) {
        OwnedVariant inner = unwrap(value);
        // A value of another type is ignored and the current theme stays.
        if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return;
        apply(shell::colour_scheme_from_portal(g_variant_get_uint32(inner.get())));
    }

    void read(const char* method) {
        // The call takes over the floating argument tuple. The timeout of -1 means the proxy's
        // default, and the method name selects the callback, which records whether a retry with
        // Read is still open.
        g_dbus_proxy_call(portal_.get(), method, g_variant_new("(ss)", kAppearanceNamespace, kColourSchemeKey),
                          G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                          std::strcmp(method, "ReadOne") == 0 ? on_read_one : on_read, this);
    }

    static void on_proxy_ready(GObject*, GAsyncResult* result, gpointer data) {
        GError* raw = nullptr;
        GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &raw);
        OwnedError error(raw);
        // Has to come before data is used: after a cancellation the object may already be deleted.
        // The finish call above needs only the result.
        if (cancelled(error.get())) return;
        auto* self = static_cast<DesktopAppearance*>(data);
        if (!proxy) {  // no session bus
            self->follow_gnome_settings();
            return;
        }
        self->portal_ = ObjectRef<GDBusProxy>::adopt(proxy);
        // Connected before the read is sent, so a change made while the answer is on its way is
        // not missed.
        self->portal_signal_ = g_signal_connect(proxy, "g-signal", G_CALLBACK(on_portal_signal), self);
        self->read("ReadOne");
    }

    static void on_read_one(GObject* source, GAsyncResult* result, gpointer data) {
        on_reply(source, result, data, true);
    }
    static void on_read(GObject* source, GAsyncResult* result, gpointer data) { on_reply(source, result, data, false); }

    static void on_reply(GObject* source, GAsyncResult* result, gpointer data, bool read_one) {
        GError* raw = nullptr;
        OwnedVariant reply(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &raw));
        OwnedError error(raw);
        if (cancelled(error.get())) return;
        auto* self = static_cast<DesktopAppearance*>(data);
        if (reply) {
            // A D-Bus reply is a tuple, even for one result; the setting is its first child.
            OwnedVariant value(g_variant_get_child_value(reply.get(), 0));
            self->apply_portal_value(value.get());
            return;
        }
        // Portals before ReadOne have only Read.
        if (read_one && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            // The second answer arrives with read_one false, so an unknown Read goes on to GNOME's
            // settings instead of looping.
            self->read("Read");
            return;
        }
        // No portal on the bus, or one that does not know the setting.
        self->follow_gnome_settings();
    }

    static void on_portal_signal(GDBusProxy*, const char*, const char* signal, GVariant* parameters, gpointer data) {
        // The type is checked first because g_variant_get requires the format to match. The signal
        // also reports other settings, which the namespace and key comparison below drops.
        if (std::strcmp(signal, "SettingChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        const char* space = nullptr;
        const char* key = nullptr;
        GVariant* raw = nullptr;
        // "&s" lends pointers into parameters, valid only as long as it is, while "v" hands out a
        // new reference that value then releases.
        g_variant_get(parameters, "(&s&sv)", &space, &key, &raw);
        OwnedVariant value(raw);
        if (std::strcmp(space, kAppearanceNamespace) != 0 || std::strcmp(key, kColourSchemeKey) != 0) return;
        static_cast<DesktopAppearance*>(data)->apply_portal_value(value.get());
    }

    // GNOME's setting, only when its schema is installed with the key (GSettings
    // aborts the program on a schema or key it does not know).
    void follow_gnome_settings() {
        // Keeps a single settings object and handler if this is reached again.
        if (gnome_) return;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return;
        // TRUE also searches the parent sources, where schemas installed system-wide are found
        // when a user's own source comes first.
        OwnedSchema schema(g_settings_schema_source_lookup(source, kGnomeInterfaceSchema, TRUE));
        if (!schema || !g_settings_schema_has_key(schema.get(), kColourSchemeKey)) return;
        // A string, as GNOME has it (GSettings aborts on a read of another type).
        OwnedSchemaKey key(g_settings_schema_get_key(schema.get(), kColourSchemeKey));
        if (!g_variant_type_equal(g_settings_schema_key_get_value_type(key.get()), G_VARIANT_TYPE_STRING)) return;
        gnome_ = ObjectRef<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
        // Connected before the first read: GSettings reports changes only of keys read
        // while a handler is connected.
        gnome_signal_ = g_signal_connect(gnome_.get(), "changed::color-scheme", G_CALLBACK(on_gnome_changed), this);
        apply_gnome_value();
    }

    void apply_gnome_value() {
        // GSettings returns a newly allocated string, freed by the owner at the end of the call.
        OwnedString value(g_settings_get_string(gnome_.get(), kColourSchemeKey));
        apply(shell::colour_scheme_from_gnome(value ? value.get() : ""));
    }

    static void on_gnome_changed(GSettings*, const char*, gpointer data) {
        static_cast<DesktopAppearance*>(data)->apply_gnome_value();
    }

    ObjectRef<GCancellable> cancellable_;
    ObjectRef<GDBusProxy> portal_;
    // Zero means not connected, as GLib's handler ids are greater than zero; the destructor relies
    // on this.
    gulong portal_signal_ = 0;
    ObjectRef<GSettings> gnome_;
    gulong gnome_signal_ = 0;
};

// Defined here, where the class is complete; the header only declares it, and deleting through an
// incomplete type would skip the destructor.
void DesktopAppearanceDeleter::operator()(DesktopAppearance* appearance) const { delete appearance; }

DesktopAppearancePtr apply_theme(std::optional<shell::Theme> theme) {
    // With a fixed theme no object is created, so no bus call or signal can change it later. The
    // caller has to keep the pointer returned below, as dropping it ends the following.
    if (theme) {
        set_prefer_dark(*theme);
        return {};
    }
    return DesktopAppearancePtr(new DesktopAppearance);
}

}  // namespace cdm::gtk
