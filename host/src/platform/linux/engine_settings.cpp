#include "platform/linux/engine_settings.hpp"
#include "platform/linux/gtk_shell.hpp"

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <initializer_list>

namespace cdm::gtk {

void refuse_remote_inspector() {
    for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) g_unsetenv(name);
}

void prepare_engine_environment() {
#ifdef GDK_WINDOWING_X11
    // With the page painted without acceleration (below), the DMA-BUF renderer only
    // costs: on X11, probing for it loads and starts a GL driver in the UI process
    // before the web process is even launched. Without it WebKit hands the painted
    // page over in shared memory. Kept on Wayland, where it was not measured; a value
    // the user set wins.
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
#endif
}

void apply_engine_settings(WebKitSettings* settings) {
    if (!settings) return;
    // The page is one static document: text, CSS gradients and shadows, no canvas,
    // video, WebGL or 3D transforms. Painting it without the GPU spares the GL
    // context, the GPU painting threads and their buffers in the web process; under
    // software GL it also paints first sooner and holds far less memory.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace cdm::gtk
