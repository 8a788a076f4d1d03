/* A stand-in for the desktop's settings portal on the session bus that
 * DBUS_SESSION_BUS_ADDRESS names: owns org.freedesktop.portal.Desktop and serves
 * org.freedesktop.portal.Settings at /org/freedesktop/portal/desktop with one setting,
 * ("org.freedesktop.appearance", "color-scheme").
 *
 *   fake-settings-portal VALUE [read-only]
 *
 * VALUE is the colour scheme it reports (0 no preference, 1 prefer dark, 2 prefer
 * light). With "read-only" it behaves like an older portal: ReadOne is unknown and
 * Read wraps the value in a second variant. Prints "ready" once it owns the name.
 * Each line on stdin with a number sets the value and emits SettingChanged; the end
 * of stdin ends the program. Every call it answers is written to stdout as
 * "call METHOD NAMESPACE KEY". */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Serves one setting over D-Bus from a single GLib main loop, so the handlers share the current
   value and the mode flag without locking. The program reads its arguments, exports the object on
   the session bus and only then asks for the bus name, so a client that sees the name finds the
   object in place. After that a method call reads the shared value, while a numeric line on stdin
   replaces it and emits the signal. The loop runs until stdin ends or fails. */
static const char introspection[] =
    "<node>"
    " <interface name='org.freedesktop.portal.Settings'>"
    "  <method name='ReadAll'>"
    "   <arg type='as' name='namespaces' direction='in'/>"
    "   <arg type='a{sa{sv}}' name='value' direction='out'/>"
    "  </method>"
    "  <method name='Read'>"
    "   <arg type='s' name='namespace' direction='in'/>"
    "   <arg type='s' name='key' direction='in'/>"
    "   <arg type='v' name='value' direction='out'/>"
    "  </method>"
    "  <method name='ReadOne'>"
    "   <arg type='s' name='namespace' direction='in'/>"
    "   <arg type='s' name='key' direction='in'/>"
    "   <arg type='v' name='value' direction='out'/>"
    "  </method>"
    "  <signal name='SettingChanged'>"
    "   <arg type='s' name='namespace'/>"
    "   <arg type='s' name='key'/>"
    "   <arg type='v' name='value'/>"
    "  </signal>"
    "  <property name='version' type='u' access='read'/>"
    " </interface>"
    "</node>";

static const char* const kPath = "/org/freedesktop/portal/desktop";
static const char* const kInterface = "org.freedesktop.portal.Settings";
static const char* const kNamespace = "org.freedesktop.appearance";
static const char* const kKey = "color-scheme";

/* Set from the command line before the loop runs, then replaced only by on_stdin. Replies and
   signals read it at the moment they are built. */
static guint32 scheme;
static gboolean read_only;
static GDBusConnection* bus;
static GMainLoop* loop;

/* GDBus checks each call against the introspection XML first, so only ReadAll, Read and ReadOne
   arrive here, with arguments of the declared types. Each path must answer the invocation exactly
   once, because answering also gives up the reference to it. */
static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    if (strcmp(method, "ReadAll") == 0) {
        printf("call ReadAll\n");
        fflush(stdout);
        GVariantBuilder inner, outer;
        g_variant_builder_init(&inner, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&inner, "{sv}", kKey, g_variant_new_uint32(scheme));
        g_variant_builder_init(&outer, G_VARIANT_TYPE("a{sa{sv}}"));
        /* An array in the format string takes a pointer to a builder and ends it, so neither
           builder needs an end or clear call of its own. */
        g_variant_builder_add(&outer, "{sa{sv}}", kNamespace, &inner);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &outer));
        return;
    }
    const gboolean one = strcmp(method, "ReadOne") == 0;
    /* The XML declares ReadOne in both modes, so the refusal has to be made here. It returns
       before the printf, which means a refused ReadOne leaves no call line on stdout. */
    if (one && read_only) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "No such method ReadOne");
        return;
    }
    const gchar *ns = NULL, *key = NULL;
    /* The & in the format borrows the strings from parameters, so they must not be freed or kept
       after the call. */
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    printf("call %s %s %s\n", method, ns, key);
    fflush(stdout);
    /* The call has already been logged, so a request for another setting shows up on stdout even
       though it gets an error. */
    if (strcmp(ns, kNamespace) != 0 || strcmp(key, kKey) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "Requested setting not found");
        return;
    }
    GVariant* value = g_variant_new_uint32(scheme);
    /* Read answers with the value in a variant of its own, inside the reply's variant. */
    if (!one) value = g_variant_new_variant(value);
    /* With scheme 1, ReadOne replies (<uint32 1>) and Read replies (<<uint32 1>>). */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

static GVariant* on_get_property(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* name, GError** error, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)error, (void)data;
    /* The version agrees with the methods on offer: 1 when ReadOne is refused, 2 when it is
       answered. */
    if (strcmp(name, "version") == 0) return g_variant_new_uint32(read_only ? 1 : 2);
    return NULL;
}

/* No setter is needed, since the one property is declared with read access only. */
static const GDBusInterfaceVTable vtable = {on_call, on_get_property, NULL, {0}};

static gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)condition, (void)data;
    gchar* line = NULL;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, NULL, NULL);
    /* Removing the source goes with quitting the loop; main then releases its objects and returns
       0. */
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    /* Lines that do not begin with a digit, such as a blank one, are ignored. The line keeps its
       terminator, and strtoul stops there: "2\n" gives 2. */
    if (line && line[0] >= '0' && line[0] <= '9') {
        scheme = (guint32)strtoul(line, NULL, 10);
        g_dbus_connection_emit_signal(bus, NULL, kPath, kInterface, "SettingChanged",
                                      g_variant_new("(ssv)", kNamespace, kKey, g_variant_new_uint32(scheme)), NULL);
        /* Flushing before the printf means the signal has left this process by the time a reader
           sees "changed". */
        g_dbus_connection_flush_sync(bus, NULL, NULL);
        printf("changed %u\n", scheme);
        fflush(stdout);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

static void on_name_acquired(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)connection, (void)name, (void)data;
    printf("ready\n");
    /* Stdout is block buffered on a pipe, so without the flush a waiting parent would not see the
       line. */
    fflush(stdout);
}

static void on_name_lost(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)connection, (void)data;
    fprintf(stderr, "fake-settings-portal: could not own %s\n", name);
    exit(1);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: fake-settings-portal VALUE [read-only]\n");
        return 2;
    }
    scheme = (guint32)strtoul(argv[1], NULL, 10);
    read_only = argc > 2 && strcmp(argv[2], "read-only") == 0;

    GError* error = NULL;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!bus) {
        fprintf(stderr, "fake-settings-portal: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (!node) {
        fprintf(stderr, "fake-settings-portal: %s\n", error->message);
        return 1;
    }
    if (!g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, NULL, NULL, &error)) {
        fprintf(stderr, "fake-settings-portal: %s\n", error->message);
        return 1;
    }
    /* The callbacks run from the main loop, so "ready" cannot appear before g_main_loop_run. With
       no flags set, a name that already has an owner leads to on_name_lost and exit code 1. */
    g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                                 on_name_lost, NULL, NULL);

    loop = g_main_loop_new(NULL, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    /* Watching for hang-up as well as input wakes on_stdin when the writer closes its end of a
       pipe. */
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, NULL);
    g_main_loop_run(loop);
    g_io_channel_unref(input);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    return 0;
}
