#include "x11_fullscreen.h"

#include <SDL3/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <climits>

#include "display_state.h"
#include "window_limits.h"

namespace {

// SDL 3.2's X11 driver takes the screen's size for the window's as soon as the window
// manager sets _NET_WM_STATE_FULLSCREEN on it (SDL_UpdateFullscreenMode sends
// SDL_EVENT_WINDOW_RESIZED with the desktop mode's size), and learns the real size only
// from a ConfigureNotify whose size differs from the last one. SDL gives every window that
// is not resizable size hints with its minimum equal to its maximum, and a stacking window
// manager such as openbox keeps such a window at that size when it makes it fullscreen:
// no ConfigureNotify comes, SDL's renderer draws a frame of the screen's size into the
// window's smaller drawable (which shows its bottom left corner) and maps the pointer by
// it, and after fullscreen the size that SDL takes back is that same stale one, for the
// life of the window. i3 gives the window the screen anyway, and nothing goes wrong. To
// see it, with SDL alone under openbox, open a window of 320x240 on a screen of 1280x1024
// and run `wmctrl -r TITLE -b add,fullscreen`: SDL_GetWindowSizeInPixels gives 1280x1024,
// xwininfo 320x240. While the window is fullscreen its hints here say no minimum and the
// renderer's limit as the maximum, and the window manager then gives it the screen for
// real; when it leaves fullscreen SDL sets its fixed size in the hints again
// (X11_SetWindowMinMax), and the window manager gives back the size it had.
using GetWMNormalHints = Status (*)(Display*, Window, XSizeHints*, long*);
using SetWMNormalHints = void (*)(Display*, Window, XSizeHints*);
using Flush = int (*)(Display*);

void free_size_hints(void* xlib, Display* display, Window x_window) {
    const auto get_hints = reinterpret_cast<GetWMNormalHints>(dlsym(xlib, "XGetWMNormalHints"));
    const auto set_hints = reinterpret_cast<SetWMNormalHints>(dlsym(xlib, "XSetWMNormalHints"));
    const auto flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
    if (get_hints == nullptr || set_hints == nullptr || flush == nullptr) {
        return;
    }
    XSizeHints hints{};
    long supplied = 0;
    if (get_hints(display, x_window, &hints, &supplied) == 0) {
        hints = XSizeHints{};
    }
    const int limit = static_cast<int>(SDL_min(window_axis_limit(), Sint64{INT_MAX}));
    hints.flags = (hints.flags & ~PMinSize) | PMaxSize;
    hints.max_width = limit;
    hints.max_height = limit;
    set_hints(display, x_window, &hints);
    flush(display);
}

}  // namespace

void let_window_fill_screen() {
    const SDL_PropertiesID properties = SDL_GetWindowProperties(window);
    auto* display = static_cast<Display*>(SDL_GetPointerProperty(properties, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
    const auto x_window = static_cast<Window>(SDL_GetNumberProperty(properties, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
    if (display == nullptr || x_window == 0) {
        return;
    }
    // SDL has loaded libX11 for its window; drelm does not link it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    free_size_hints(xlib, display, x_window);
    dlclose(xlib);
}
