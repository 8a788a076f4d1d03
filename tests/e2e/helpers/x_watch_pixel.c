/* Watches one pixel of a window from the moment it is mapped: the window whose title
 * (_NET_WM_NAME, else WM_NAME) is exactly TITLE, the pixel at (FX * width, FY * height)
 * inside it, read every few milliseconds for MS milliseconds after it maps.
 *
 *   x-watch-pixel "<title>" FX FY MS
 *
 * Prints "samples N brightest RRGGBB" (the sample with the highest channel value) and
 * exits 0; exits 1 when no such window maps within 30 seconds, 2 on bad usage.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "x_find_window.h"

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d, (void)e;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s TITLE FX FY MS\n", argv[0]);
        return 2;
    }
    const double fx = atof(argv[2]), fy = atof(argv[3]), ms = atof(argv[4]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors); /* windows come and go while the tree is walked */
    const double give_up = now_ms() + 30000;
    Window window = 0;
    XWindowAttributes attributes;
    for (;;) {
        window = find(display, DefaultRootWindow(display), argv[1]);
        if (window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) break;
        if (now_ms() > give_up) return 1;
        usleep(2000);
    }
    const int x = (int)(fx * attributes.width), y = (int)(fy * attributes.height);
    const double end = now_ms() + ms;
    unsigned long samples = 0, brightest = 0;
    int brightest_level = -1;
    while (now_ms() < end) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image) {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            const int r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
            const int level = r > g ? (r > b ? r : b) : (g > b ? g : b);
            if (level > brightest_level) {
                brightest_level = level;
                brightest = pixel & 0xffffff;
            }
            ++samples;
            XDestroyImage(image);
        }
        usleep(3000);
    }
    printf("samples %lu brightest %06lx\n", samples, brightest);
    XCloseDisplay(display);
    return 0;
}
