/* What a screen reader reads of a dialog or a menu: waits for a window named TITLE in
 * any application on the accessibility bus (AT-SPI), then prints its role and the text
 * of its labels and buttons, one per line, and exits 0:
 *
 *   atspi-dialog TITLE [TIMEOUT_MS]
 *   atspi-dialog --menu [TIMEOUT_MS]
 *   atspi-dialog --find NAME [TIMEOUT_MS]
 *   atspi-dialog --extents TITLE [TIMEOUT_MS]
 *
 *   role <role name>       e.g. "alert"
 *   label <text>           every label, in tree order (line breaks as \n)
 *   text <text>            the whole text of every text view, in tree order
 *   button <name>          every push button
 *
 * With --menu instead of TITLE it waits for a menu on screen (a popup such as a context
 * menu) and prints one line per entry, "item <name>", "item-disabled <name>" for one
 * that cannot be chosen, or "separator".
 *
 * With --extents TITLE it prints where the window and its push buttons are on the
 * screen: "window X Y WIDTH HEIGHT", then "button <name> X Y WIDTH HEIGHT" for each.
 *
 * With --find NAME it waits until any object of any application (a window, a control,
 * the page's content) is named NAME, and prints "found".
 *
 * It exits 3 when nothing shows within the time-out (5000 ms by default).
 * DBUS_SESSION_BUS_ADDRESS names the session bus through which the accessibility bus
 * is found.
 */
#include <atspi/atspi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void print_text(const char* kind, const char* text) {
    printf("%s ", kind);
    for (const char* c = text; *c; ++c) {
        if (*c == '\n')
            fputs("\\n", stdout);
        else if (*c == '\\')
            fputs("\\\\", stdout);
        else
            putchar(*c);
    }
    putchar('\n');
}

static void dump(AtspiAccessible* node, int depth) {
    if (depth > 32) return;
    AtspiRole role = atspi_accessible_get_role(node, NULL);
    if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_PUSH_BUTTON) {
        char* name = atspi_accessible_get_name(node, NULL);
        if (name && *name) print_text(role == ATSPI_ROLE_LABEL ? "label" : "button", name);
        g_free(name);
    } else if (role == ATSPI_ROLE_TEXT) {
        AtspiText* text = atspi_accessible_get_text_iface(node);
        gchar* content = text ? atspi_text_get_text(text, 0, -1, NULL) : NULL;
        if (content) print_text("text", content);
        g_free(content);
        if (text) g_object_unref(text);
    }
    int n = atspi_accessible_get_child_count(node, NULL);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (!child) continue;
        dump(child, depth + 1);
        g_object_unref(child);
    }
}

static void print_extents(const char* kind, AtspiAccessible* node) {
    AtspiRect* r = atspi_component_get_extents(ATSPI_COMPONENT(node), ATSPI_COORD_TYPE_SCREEN, NULL);
    if (!r) return;
    printf("%s %d %d %d %d\n", kind, r->x, r->y, r->width, r->height);
    g_free(r);
}

static void dump_buttons(AtspiAccessible* node, int depth) {
    if (depth > 32) return;
    if (atspi_accessible_get_role(node, NULL) == ATSPI_ROLE_PUSH_BUTTON) {
        char* name = atspi_accessible_get_name(node, NULL);
        char* kind = g_strdup_printf("button %s", name ? name : "");
        print_extents(kind, node);
        g_free(kind);
        g_free(name);
    }
    int n = atspi_accessible_get_child_count(node, NULL);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (!child) continue;
        dump_buttons(child, depth + 1);
        g_object_unref(child);
    }
}

static gboolean has_state(AtspiAccessible* node, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    gboolean result = set && atspi_state_set_contains(set, state);
    if (set) g_object_unref(set);
    return result;
}

/* A menu that is showing, below `node`, or NULL. */
static AtspiAccessible* find_menu(AtspiAccessible* node, int depth) {
    if (depth > 8) return NULL;
    if (atspi_accessible_get_role(node, NULL) == ATSPI_ROLE_MENU && has_state(node, ATSPI_STATE_SHOWING) &&
        atspi_accessible_get_child_count(node, NULL) > 0)
        return g_object_ref(node);
    AtspiAccessible* found = NULL;
    int n = atspi_accessible_get_child_count(node, NULL);
    for (int i = 0; i < n && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (!child) continue;
        found = find_menu(child, depth + 1);
        g_object_unref(child);
    }
    return found;
}

static void print_menu(AtspiAccessible* menu) {
    int n = atspi_accessible_get_child_count(menu, NULL);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* item = atspi_accessible_get_child_at_index(menu, i, NULL);
        if (!item) continue;
        AtspiRole role = atspi_accessible_get_role(item, NULL);
        if (role == ATSPI_ROLE_SEPARATOR) {
            puts("separator");
        } else {
            char* name = atspi_accessible_get_name(item, NULL);
            print_text(has_state(item, ATSPI_STATE_SENSITIVE) ? "item" : "item-disabled", name ? name : "");
            g_free(name);
        }
        g_object_unref(item);
    }
}

/* Whether an object named `name` is at or below `node`. */
static gboolean has_named(AtspiAccessible* node, const char* name, int depth) {
    if (depth > 40) return FALSE;
    char* own = atspi_accessible_get_name(node, NULL);
    gboolean found = own && strcmp(own, name) == 0;
    g_free(own);
    int n = found ? 0 : atspi_accessible_get_child_count(node, NULL);
    for (int i = 0; i < n && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (!child) continue;
        found = has_named(child, name, depth + 1);
        g_object_unref(child);
    }
    return found;
}

static int find_named(const char* name, long timeout_ms) {
    const gint64 until = g_get_monotonic_time() + timeout_ms * 1000;
    for (;;) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const gboolean found = has_named(desktop, name, 0);
        g_object_unref(desktop);
        if (found) break;
        if (g_get_monotonic_time() > until) {
            fprintf(stderr, "nothing named %s\n", name);
            return 3;
        }
        g_usleep(100000);
    }
    puts("found");
    return 0;
}

/* The first top-level window named `title` of any application (with `title` NULL: the
 * first showing menu), or NULL. */
static AtspiAccessible* find_window(const char* title) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = NULL;
    int apps = atspi_accessible_get_child_count(desktop, NULL);
    for (int a = 0; a < apps && !found; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, NULL);
        if (!app) continue;
        int windows = atspi_accessible_get_child_count(app, NULL);
        for (int w = 0; w < windows && !found; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, NULL);
            if (!window) continue;
            if (!title) {
                found = find_menu(window, 0);
                g_object_unref(window);
                continue;
            }
            char* name = atspi_accessible_get_name(window, NULL);
            if (name && strcmp(name, title) == 0)
                found = window;
            else
                g_object_unref(window);
            g_free(name);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr,
                "usage: %s TITLE|--menu [TIMEOUT_MS] | --find NAME [TIMEOUT_MS] | --extents TITLE [TIMEOUT_MS]\n",
                argv[0]);
        return 2;
    }
    const gboolean extents = strcmp(argv[1], "--extents") == 0;
    if (extents) {
        if (argc < 3) return 2;
        ++argv;
        --argc;
    }
    const long timeout_ms = argc == 3 ? atol(argv[2]) : 5000;
    if (atspi_init() < 0) {
        fprintf(stderr, "no accessibility bus\n");
        return 2;
    }
    if (strcmp(argv[1], "--find") == 0) return argc < 3 ? 2 : find_named(argv[2], argc == 4 ? atol(argv[3]) : 5000);
    const char* title = strcmp(argv[1], "--menu") == 0 ? NULL : argv[1];
    gint64 deadline = g_get_monotonic_time() + timeout_ms * 1000;
    AtspiAccessible* window = NULL;
    while (!(window = find_window(title))) {
        if (g_get_monotonic_time() > deadline) {
            fprintf(stderr, "no %s%s\n", title ? "window named " : "menu", title ? title : "");
            return 3;
        }
        g_usleep(50000);
    }
    if (!title) {
        print_menu(window);
        g_object_unref(window);
        fflush(stdout);
        return 0;
    }
    if (extents) {
        print_extents("window", window);
        dump_buttons(window, 0);
        g_object_unref(window);
        fflush(stdout);
        return 0;
    }
    char* role = atspi_accessible_get_role_name(window, NULL);
    print_text("role", role ? role : "");
    g_free(role);
    dump(window, 0);
    g_object_unref(window);
    fflush(stdout);
    return 0;
}
