/* Sends real input through the XTEST extension, each step with Ctrl held down, the
 * pointer first moved to X,Y (root coordinates):
 *
 *   x-ctrl-input X Y STEP...     STEP: a keysym name (plus, minus, equal, 0, KP_Add,
 *                                KP_Subtract) or wheel-up / wheel-down
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s X Y STEP...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    int event_base, error_base, major, minor;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "no display with XTEST\n");
        return 2;
    }
    XTestFakeMotionEvent(display, -1, atoi(argv[1]), atoi(argv[2]), CurrentTime);
    XSync(display, False);
    usleep(100000);
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (int i = 3; i < argc; ++i) {
        XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
        if (strcmp(argv[i], "wheel-up") == 0 || strcmp(argv[i], "wheel-down") == 0) {
            const unsigned int button = strcmp(argv[i], "wheel-up") == 0 ? 4 : 5;
            XTestFakeButtonEvent(display, button, True, CurrentTime);
            XTestFakeButtonEvent(display, button, False, CurrentTime);
        } else {
            const KeySym keysym = XStringToKeysym(argv[i]);
            const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
            if (code == 0) {
                fprintf(stderr, "unknown key %s\n", argv[i]);
                return 2;
            }
            /* A keysym on the shifted level of its key (plus) needs Shift. */
            const int shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
            if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        }
        XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
        XSync(display, False);
        usleep(150000);
    }
    XCloseDisplay(display);
    return 0;
}
