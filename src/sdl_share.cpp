#include "sdl_share.h"

#include <SDL3/SDL.h>

#include "opening_signals.h"
#include "x11_connection.h"

namespace {

// SDL 3.2 asks the compositor for server-side decorations through xdg-decoration, and
// where the compositor answers with client-side ones (cage unless started with -d, kwin 6
// without a decoration plugin) it shows the window again with libdecor from inside
// Wayland_ShowWindow's wait for the first configure of the xdg surface it has just
// dropped. That wait then reads its flag from a union that holds libdecor's frame by then
// and blocks in wl_display_dispatch for ever: SDL_CreateWindowAndRenderer never returns.
// To see it: SDL 3.2.10 (Debian 13's libsdl3-0, and the backport of scripts/setup) alone,
// opening a window under cage on its headless back end (WLR_BACKENDS=headless). With
// libdecor from the start SDL has nothing to switch; libdecor takes the compositor's
// decorations itself where xdg-decoration offers them (sway and kwin draw them as
// before), and weston and GNOME, which do not offer it, had libdecor anyway. SDL 3.4
// switches without that wait. SDL reads the hint only as its video starts, so it is set
// for this library's SDL_Init alone and reset right after; where the user
// (SDL_VIDEO_WAYLAND_PREFER_LIBDECOR) or the host (a hint of its own) has chosen, SDL keeps
// that choice. True where the hint was set.
bool prefer_libdecor_before_sdl_3_4() {
    return SDL_GetVersion() < SDL_VERSIONNUM(3, 4, 0) &&
           SDL_GetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR) == nullptr &&
           SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, "1");
}

}  // namespace

bool start_sdl() {
    start_events_with_host_signals();
    const bool hinted = prefer_libdecor_before_sdl_3_4();
    const bool started = init_video();
    if (hinted) {
        SDL_ResetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR);
    }
    return started;
}

// SDL_Quit also gives back what SDL keeps for the whole process (its thread-local keys and
// error texts, hints, properties, timers): where SDL is unloaded with this library, what it
// kept would add up from one life of the library to the next (a key and some 9 KiB a
// failed opening, see tests/failed_openings_test.cpp). Another user of SDL that still
// holds a part of it keeps all that, and SDL stays loaded for it.
void end_sdl() {
    quit_video();
    give_back_events();
    if (SDL_WasInit(0) == 0) {
        SDL_Quit();
    }
}
