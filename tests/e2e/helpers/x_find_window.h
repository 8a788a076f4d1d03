/* Finding a window by its exact title (_NET_WM_NAME, else WM_NAME), for the X helpers
 * of the end-to-end tests. */
#ifndef CDM_X_FIND_WINDOW_H
#define CDM_X_FIND_WINDOW_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string.h>

/* Finds a window by walking the tree depth first: find tests a window with has_title, then calls
   itself on the children until one matches. Zero means that nothing matched. */
static int has_title(Display* display, Window window, const char* title) {
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int match = 0;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        /* The lengths must agree before memcmp runs, so "Edit" does not match a window titled
           "Editor". */
        match = type == utf8 && strlen(title) == count && memcmp(data, title, count) == 0;
        XFree(data);
        /* A UTF-8 _NET_WM_NAME settles the question even when it differs; WM_NAME counts only
           without one. */
        if (type == utf8) return match;
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name) {
        match = strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

static Window find(Display* display, Window window, const char* title) {
    if (has_title(display, window, title)) return window;
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    Window found = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &n)) return 0;
    /* The loop stops at the first match, and the child list is still freed afterwards. */
    for (unsigned int i = 0; i < n && !found; ++i) found = find(display, children[i], title);
    if (children) XFree(children);
    return found;
}

#endif
