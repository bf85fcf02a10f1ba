#include "wayland_connection.h"

#include <dlfcn.h>

#include "x11_connection.h"

namespace {

// SDL_PollEvent runs SDL's Wayland event pump, which hands libdecor its dispatch first.
// libdecor's plugins dispatch in a loop, `while (wl_display_prepare_read(display) != 0)
// wl_display_dispatch_pending(display)`, that ends only once the queue is empty; once
// libwayland has found the connection broken, dispatch_pending dispatches nothing and fails
// at once, so with an event still in the queue the loop never ends. SDL 3.4.18 with
// libdecor 0.2.5 (Debian testing and unstable) spins so in SDL_PollEvent at full CPU for
// good after a compositor went away: weston's desktop shell killed with SIGKILL two seconds
// into a frame loop hung SDL alone in 11 of 20 runs on testing and 9 of 20 on unstable, and
// SDL's handlers of SIGINT and SIGTERM only queue a quit event that nothing takes then (see
// opening_signals.cpp). To see it, run such a loop of polls and presents with SDL alone
// under weston's desktop shell and kill weston. libwayland marks a connection broken only
// in a read or a send, and SDL's pump makes none before libdecor's loop: so before each
// SDL_PollEvent a connection that libwayland has marked broken counts as a lost display,
// and SDL is not called to dispatch on it again. A compositor that goes after that look is
// found by a read after libdecor's loop, libdecor's own or SDL's, which leaves the loop
// nothing to spin on, and SDL gives its quit event; the next poll looks again. A present
// sends and reads too, and costs far more than a look at the socket: before it, a
// connection that the compositor has closed (the kernel shows the hang-up as soon as its
// process is gone) counts as lost as well. The look before each poll is one lock of
// libwayland's, where one at the socket too made an empty poll 1.36 times SDL's.
using ConnectionQuery = int (*)(void*);

struct Connection {
    void* library = nullptr;
    void* display = nullptr;
    ConnectionQuery get_error = nullptr;
    int socket = -1;
};

Connection connection;

}  // namespace

void forget_compositor_connection() {
    if (connection.library != nullptr) {
        dlclose(connection.library);
    }
    connection = Connection{};
}

void watch_compositor_connection(SDL_Window* made) {
    // An opening on another driver has no compositor to look at.
    forget_compositor_connection();
    void* display =
        SDL_GetPointerProperty(SDL_GetWindowProperties(made), SDL_PROP_WINDOW_WAYLAND_DISPLAY_POINTER, nullptr);
    // SDL has loaded libwayland-client where it has a Wayland window.
    void* library = display != nullptr ? dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (library == nullptr) {
        return;
    }
    const auto get_fd = reinterpret_cast<ConnectionQuery>(dlsym(library, "wl_display_get_fd"));
    const auto get_error = reinterpret_cast<ConnectionQuery>(dlsym(library, "wl_display_get_error"));
    if (get_fd == nullptr || get_error == nullptr) {
        dlclose(library);
        return;
    }
    connection = Connection{library, display, get_error, get_fd(display)};
}

bool compositor_connection_broken() {
    if (displayLost || connection.display == nullptr) {
        return displayLost;
    }
    if (connection.get_error(connection.display) != 0) {
        displayLost = true;
    }
    return displayLost;
}

bool compositor_lost_now() {
    if (compositor_connection_broken() || connection.display == nullptr) {
        return displayLost;
    }
    if (server_hung_up(connection.socket)) {
        displayLost = true;
    }
    return displayLost;
}

int compositor_socket() {
    return connection.socket;
}
