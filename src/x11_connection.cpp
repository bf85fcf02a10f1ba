#include "x11_connection.h"

#include <SDL3/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>

#include "display_state.h"
#include "values.h"

bool displayLost = false;

namespace {

// When a connection breaks, libX11 calls the process's I/O error handler and then the
// connection's exit handler; the default of either calls exit(1), which ends the host
// ("XIO: fatal IO error" or "X connection to :0 broken"). With both returning, libX11
// marks the connection as failed, and from then on its calls on it send and wait for
// nothing. SDL installs neither, and it opens two connections in SDL_Init, the second of
// which it closes when its video ends, where that connection's break shows first; only the
// first can be asked for (SDL_PROP_WINDOW_X11_DISPLAY_POINTER). libX11 (1.7 and later)
// sets a connection's exit handler to its default in XOpenDisplay just before it calls its
// hook _XInitDisplayLock_fn on the new connection: hooked while SDL_Init runs, that is
// where each of SDL's connections gets its own exit handler. Without these symbols (an older
// libX11, or one that SDL has not loaded) nothing is changed, and a break ends the process
// as before. To see it: under X11, open the display, kill the X server, poll an event.
//
// Protocol errors go to the process's error handler, whose default prints the error and
// calls exit(1). On a connection that SDL has not wrapped one of its own around (it sets
// them only around single calls, each time putting back the one it found) that happens:
// on a lost connection, where Mesa's glXSwapBuffers makes up a GLXBadDrawable
// (X_GLXSwapBuffers) when it finds no drawable (to see it: open the display, kill the X
// server before the first frame, present one), and on a live one where SDL meets no error,
// such as the BadValue that X_GLXCreateContext gets when Mesa could not load its driver
// under a small `ulimit -v` and asks the server for a context instead (SDL then goes on
// with its software renderer). So the errors of SDL's connections that SDL does not catch
// itself are dropped, and those of every other connection go to the handler there was.
using InitDisplayLock = int (*)(Display*);
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);

struct Xlib {
    void* handle = nullptr;
    InitDisplayLock* init_display_lock = nullptr;
    SetErrorHandler set_error_handler = nullptr;
    SetIOErrorHandler set_io_error_handler = nullptr;
    SetIOErrorExitHandler set_io_error_exit_handler = nullptr;
};

Xlib xlib;
InitDisplayLock init_display_lock_before = nullptr;
XErrorHandler error_handler_before = nullptr;
XIOErrorHandler io_error_handler_before = nullptr;

// SDL opens two connections; more than this many are left to libX11's defaults.
std::array<Display*, 8> watched{};
std::size_t watched_count = 0;
bool lost_display_reported = false;

// Mesa's software GLX loader (src/glx/drisw_glx.c, get_drawable_geometry) asks the X server
// for the window's size with XGetGeometry at the first drawing after each present, and uses
// the answer without looking whether the call failed. On a broken connection XGetGeometry
// gives nothing back, and Mesa takes whatever its stack held as the window's size (such as
// 1513070856x32605): Mesa 26.1 (Debian testing) then crashes under the present (SIGSEGV in
// llvmpipe, under glXSwapBuffers) or is killed for the memory of such a framebuffer, where
// Mesa 22.3 happens to survive it; Mesa 26.2 hands XGetGeometry a size of 0x0 to fill, and
// a failed call leaves a window of no pixels. libX11 learns of the break only in that very
// request, too late for the drawing to be held back. So before SDL hands drawing to GL, the
// window's connection is looked at for the server's hang-up, which the kernel shows as soon
// as the server is gone, and a hung-up connection counts as lost; a server that goes in the
// microseconds between that look and Mesa's request still meets the fault. To see it, with
// SDL alone and its opengl renderer under Xvfb, after an I/O error handler and exit handler
// that return: present a frame, poll the events, kill the server, then clear and present
// again.
int window_socket = -1;

// Whether SDL_Init in init_video took a start of SDL's video, which quit_video gives back.
bool video_taken = false;

bool is_watched(Display* display) {
    const auto end = watched.begin() + static_cast<std::ptrdiff_t>(watched_count);
    return std::find(watched.begin(), end, display) != end;
}

void note_lost_connection(Display*, void*) {
    displayLost = true;
}

// The connections of other parts of the process keep the handler they had.
int quiet_for_watched(Display* display) {
    if (is_watched(display)) {
        return 0;
    }
    return io_error_handler_before(display);
}

int quiet_for_watched_errors(Display* display, XErrorEvent* error) {
    if (is_watched(display)) {
        return 0;
    }
    return error_handler_before(display, error);
}

// SDL 3.2 takes the visual of the screen's default depth, and at 8 bits or fewer that is a
// palette, which it refuses ("Palettized video modes are no longer supported"); cleaning
// up after that it frees cursors it never made and crashes (SIGSEGV in X11_QuitMouse).
// SDL's X11 driver opens its second connection right after the first, before it looks
// at the screen: refusing that opening makes the driver give up cleanly, as it does
// without a server. To see it: initSDL on `Xvfb -screen 0 1024x768x8`.
constexpr int kMostPaletteDepth = 8;
int refused_screen_depth = 0;

int screen_depth(Display* display) {
    return DefaultDepth(display, DefaultScreen(display));
}

int watch_opened_connection(Display* display) {
    if (watched_count > 0 && screen_depth(watched[watched_count - 1]) <= kMostPaletteDepth) {
        refused_screen_depth = screen_depth(watched[watched_count - 1]);
        // SDL closes the first connection when this one fails.
        --watched_count;
        return 1;
    }
    const int status = init_display_lock_before(display);
    if (status == 0 && watched_count < watched.size()) {
        xlib.set_io_error_exit_handler(display, note_lost_connection, nullptr);
        watched[watched_count++] = display;
    }
    return status;
}

bool find_xlib() {
    xlib.handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib.handle == nullptr) {
        return false;
    }
    xlib.init_display_lock = reinterpret_cast<InitDisplayLock*>(dlsym(xlib.handle, "_XInitDisplayLock_fn"));
    xlib.set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(xlib.handle, "XSetErrorHandler"));
    xlib.set_io_error_handler = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib.handle, "XSetIOErrorHandler"));
    xlib.set_io_error_exit_handler =
        reinterpret_cast<SetIOErrorExitHandler>(dlsym(xlib.handle, "XSetIOErrorExitHandler"));
    // libX11's constructor has set the hook; without it there is nothing to chain to.
    if (xlib.init_display_lock != nullptr && *xlib.init_display_lock != nullptr &&
        xlib.set_error_handler != nullptr && xlib.set_io_error_handler != nullptr &&
        xlib.set_io_error_exit_handler != nullptr) {
        return true;
    }
    dlclose(xlib.handle);
    xlib = Xlib{};
    return false;
}

}  // namespace

bool init_video() {
    displayLost = false;
    lost_display_reported = false;
    // Where SDL's video runs already, for the host or another copy of this library loaded
    // under another path, SDL_Init only counts one more user of it and opens no connection:
    // there is nothing to watch, and the process's X error handlers stay as they are.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || !find_xlib()) {
        video_taken = SDL_Init(SDL_INIT_VIDEO);
        return video_taken;
    }
    error_handler_before = xlib.set_error_handler(quiet_for_watched_errors);
    io_error_handler_before = xlib.set_io_error_handler(quiet_for_watched);
    init_display_lock_before = *xlib.init_display_lock;
    *xlib.init_display_lock = watch_opened_connection;
    refused_screen_depth = 0;
    video_taken = SDL_Init(SDL_INIT_VIDEO);
    *xlib.init_display_lock = init_display_lock_before;
    if (!video_taken && refused_screen_depth != 0) {
        SDL_SetError("The X server's screen is %d bits deep; SDL draws only on true-colour screens of more than 8 bits",
                     refused_screen_depth);
    }
    return video_taken;
}

void quit_video() {
    if (video_taken) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_taken = false;
    }
    if (xlib.handle != nullptr) {
        // Where another user of SDL's video (the host, another copy of this library) took
        // it after this library started it, the video lives on, and with it SDL's
        // connections, whose exit handlers point here: they get libX11's default again,
        // which ends the process when a connection breaks, as on any other connection.
        // Once the video has ended, the connections are closed and must not be touched.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            for (std::size_t i = 0; i < watched_count; ++i) {
                xlib.set_io_error_exit_handler(watched[i], nullptr, nullptr);
            }
        }
        // A handler that someone set after these stays.
        const XErrorHandler current = xlib.set_error_handler(error_handler_before);
        if (current != quiet_for_watched_errors) {
            xlib.set_error_handler(current);
        }
        const XIOErrorHandler current_io = xlib.set_io_error_handler(io_error_handler_before);
        if (current_io != quiet_for_watched) {
            xlib.set_io_error_handler(current_io);
        }
        dlclose(xlib.handle);
        xlib = Xlib{};
    }
    watched_count = 0;
    window_socket = -1;
    displayLost = false;
}

void watch_window_connection(SDL_Window* made) {
    auto* display = static_cast<Display*>(
        SDL_GetPointerProperty(SDL_GetWindowProperties(made), SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
    window_socket = display != nullptr ? ConnectionNumber(display) : -1;
}

bool server_hung_up(int socket) {
    // Events waiting to be read are no sign; a hang-up or an error on the socket is.
    pollfd connection{socket, POLLRDHUP, 0};
    return poll(&connection, 1, 0) == 1 && (connection.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

bool display_lost_now() {
    if (displayLost || window_socket < 0) {
        return displayLost;
    }
    if (server_hung_up(window_socket)) {
        displayLost = true;
    }
    return displayLost;
}

bool report_lost_display() {
    if (!displayLost || lost_display_reported) {
        return false;
    }
    lost_display_reported = true;
    write_line(stdout, video_driver_is("wayland") ? "Display lost! The connection to the Wayland compositor is broken"
                                                  : "Display lost! The connection to the X server is broken");
    return true;
}
