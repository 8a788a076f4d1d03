/*
 * Gives the program and its window their look on the desktop in three independent steps. The
 * identity step hands names to GLib and GDK, the icon step decodes a table of embedded PNGs into
 * one list for GTK, and the background step colours both the web view and the window behind it. No
 * state is kept between calls: the icon table is constant, and what a call creates is released
 * when it returns, apart from references GTK holds.
 */
#include "platform/linux/desktop_window.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/linux/glib_ptr.hpp"

// The window icons, embedded by the build from host/icons.
namespace cdm::embedded {
#define CDM_ICON(n)                                    \
    extern const std::uint8_t window_icon_##n##_png[]; \
    extern const std::size_t window_icon_##n##_png_size;
CDM_ICON(16)
CDM_ICON(24)
CDM_ICON(32)
CDM_ICON(48)
CDM_ICON(64)
CDM_ICON(128)
CDM_ICON(256)
#undef CDM_ICON
}  // namespace cdm::embedded

namespace cdm::gtk {
namespace {

struct EmbeddedIcon {
    int size;
    const std::uint8_t* png;
    // A pointer, because the size is defined in another translation unit; it is read when the icon
    // is decoded.
    const std::size_t* png_size;
};

namespace embedded = cdm::embedded;
#define CDM_ICON(n) \
    EmbeddedIcon { n, embedded::window_icon_##n##_png, &embedded::window_icon_##n##_png_size }
const std::array icons{CDM_ICON(16), CDM_ICON(24),  CDM_ICON(32), CDM_ICON(48),
                       CDM_ICON(64), CDM_ICON(128), CDM_ICON(256)};
#undef CDM_ICON

// One embedded PNG as a pixbuf of the size it claims; nothing otherwise.
ObjectRef<GdkPixbuf> load_icon(const EmbeddedIcon& icon) {
    auto loader = ObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return {};
    // The loader is closed even after a failed write, since GdkPixbufLoader expects that before
    // its last reference goes. Both results count: incomplete data may be reported only at the
    // close.
    const bool written = gdk_pixbuf_loader_write(loader.get(), icon.png, *icon.png_size, nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed) return {};
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) != icon.size || gdk_pixbuf_get_height(pixbuf) != icon.size) return {};
    // The loader owns the pixbuf, so a reference of our own keeps it alive once the loader is
    // released here.
    return ObjectRef<GdkPixbuf>::retain(pixbuf);
}

}  // namespace

void apply_program_identity(const std::string& identifier, const std::string& product_name) {
    // An empty name leaves GLib's and GDK's own defaults in place.
    if (!identifier.empty()) {
        g_set_prgname(identifier.c_str());
        gdk_set_program_class(identifier.c_str());
    }
    if (!product_name.empty()) g_set_application_name(product_name.c_str());
}

bool set_window_icons(GtkWindow* window) {
    std::array<ObjectRef<GdkPixbuf>, icons.size()> loaded;
    GList* list = nullptr;  // borrows the pixbufs held by `loaded`
    for (std::size_t i = 0; i < icons.size(); ++i) {
        loaded[i] = load_icon(icons[i]);
        // An icon that fails to load is skipped, and the other sizes are still used.
        if (loaded[i]) list = g_list_append(list, loaded[i].get());
    }
    if (!list) return false;
    gtk_window_set_icon_list(window, list);  // takes its own references
    // Frees the list cells alone; the pixbufs are released by `loaded`.
    g_list_free(list);
    return true;
}

void set_page_background(GtkWindow* window, WebKitWebView* view, const std::array<std::uint8_t, 4>& rgba) {
    // Bytes from 0 to 255 become GDK's range of 0.0 to 1.0: 51 gives 0.2 and 255 gives 1.0.
    const GdkRGBA colour{rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
    webkit_web_view_set_background_color(view, &colour);
    // The window's own background (the theme's, light) shows until the view first draws.
    char css_text[64];
    // Alpha is left out here: {18, 52, 86, 255} gives #123456. The text is always 37 characters,
    // so it fits the buffer.
    std::snprintf(css_text, sizeof css_text, "window { background-color: #%02x%02x%02x; }", rgba[0], rgba[1], rgba[2]);
    auto css = ObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    if (gtk_css_provider_load_from_data(css.get(), css_text, -1, nullptr))
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace cdm::gtk
