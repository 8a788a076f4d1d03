/* A drag source such as a file manager or a browser offers: a small window at the top
 * left of the screen that, when dragged from with the pointer, offers one item.
 *
 *   x-drag-source uris URI...    text/uri-list (and the URIs as text), as a file
 *                                manager offers files and folders or a browser a link
 *   x-drag-source text TEXT      plain text (UTF8_STRING, text/plain, ...)
 *
 * It prints "ready X Y" (root coordinates of the window's centre) once it is shown;
 * the caller then drags from there with real pointer input (XTest). When the drag
 * ends it prints one line and exits 0:
 *
 *   end <outcome> <window> <action>
 *
 * outcome: "dropped" when a target took the drop, else the GtkDragResult name
 * ("no-target", "user-cancelled", "timeout-expired", "grab-broken", "error");
 * window: the XID of the last top-level window the drag was over that speaks XDND
 * (0x0 when none); action: the action the target last agreed to ("none", "copy",
 * "move", "link", "private", "ask"). It exits 3 when no drag ends within 60 seconds.
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static char** uris;
static const char* text;
static unsigned long last_window;
static GdkDragAction last_action;
static const char* outcome = "dropped";

static const char* action_name(GdkDragAction action) {
    if (action & GDK_ACTION_COPY) return "copy";
    if (action & GDK_ACTION_MOVE) return "move";
    if (action & GDK_ACTION_LINK) return "link";
    if (action & GDK_ACTION_PRIVATE) return "private";
    if (action & GDK_ACTION_ASK) return "ask";
    return "none";
}

static void on_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint t, gpointer p) {
    (void)w, (void)c, (void)t, (void)p;
    if (info == 1 && uris) {
        gtk_selection_data_set_uris(data, uris);
        return;
    }
    if (uris) {
        GString* joined = g_string_new(NULL);
        for (char** u = uris; *u; ++u) g_string_append_printf(joined, "%s%s", joined->len ? "\n" : "", *u);
        gtk_selection_data_set_text(data, joined->str, -1);
        g_string_free(joined, TRUE);
    } else {
        gtk_selection_data_set_text(data, text, -1);
    }
}

static gboolean watch_drag(gpointer data) {
    GdkDragContext* context = data;
    GdkWindow* dest = gdk_drag_context_get_dest_window(context);
    if (dest) {
        last_window = GDK_WINDOW_XID(dest);
        last_action = gdk_drag_context_get_selected_action(context);
    }
    return G_SOURCE_CONTINUE;
}

static guint watch_id;

static void on_drag_begin(GtkWidget* w, GdkDragContext* context, gpointer p) {
    (void)w, (void)p;
    watch_id = g_timeout_add(5, watch_drag, context);
}

static gboolean on_drag_failed(GtkWidget* w, GdkDragContext* c, GtkDragResult result, gpointer p) {
    (void)w, (void)c, (void)p;
    static const char* names[] = {"dropped", "no-target", "user-cancelled", "timeout-expired", "grab-broken", "error"};
    outcome = result < sizeof names / sizeof *names ? names[result] : "error";
    return TRUE; /* no animation back to the source */
}

static void on_drag_end(GtkWidget* w, GdkDragContext* context, gpointer p) {
    (void)w, (void)p;
    watch_drag(context);
    if (watch_id) g_source_remove(watch_id);
    printf("end %s 0x%lx %s\n", outcome, last_window, action_name(last_action));
    fflush(stdout);
    gtk_main_quit();
}

static gboolean on_mapped(GtkWidget* window, GdkEvent* e, gpointer p) {
    (void)e, (void)p;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(window, &a);
    printf("ready %d %d\n", x + a.width / 2, y + a.height / 2);
    fflush(stdout);
    return FALSE;
}

static gboolean give_up(gpointer p) {
    (void)p;
    fprintf(stderr, "no drag ended\n");
    exit(3);
}

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "uris") != 0 && strcmp(argv[1], "text") != 0) ||
        (strcmp(argv[1], "text") == 0 && argc != 3)) {
        fprintf(stderr, "usage: %s uris URI... | text TEXT\n", argv[0]);
        return 2;
    }
    gtk_init(NULL, NULL);
    GtkTargetList* targets = gtk_target_list_new(NULL, 0);
    if (strcmp(argv[1], "uris") == 0) {
        uris = argv + 2;
        gtk_target_list_add_uri_targets(targets, 1);
    } else {
        text = argv[2];
    }
    gtk_target_list_add_text_targets(targets, 2);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(argv[1]));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
    gtk_drag_source_set_target_list(box, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(box, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_drag_failed), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_timeout_add_seconds(60, give_up, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
