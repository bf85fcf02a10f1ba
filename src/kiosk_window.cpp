#include "kiosk_window.h"

#include <SDL3/SDL.h>

#include "display_state.h"

// libdecor draws its title bar within the size that the compositor gives a maximised
// window, and tells the compositor that the window's area starts above the window's surface
// by the bar's height. cage shows the surface itself at the output's origin, and the bar
// above it, off the output: the canvas came out 24 rows short of a 1280x720 output, on
// 1280x696 at the top with a black strip below (cage 0.1.4, 0.2.0 and 0.3.1; SDL 3.2 and
// 3.4 alone the same). To see it, with SDL alone under cage on its headless back end, open
// a resizable window and read the output with grim. SDL keeps the bar in a maximised
// window's size, and hiding it (SDL_SetWindowBordered) is no way out: the window then tells
// the compositor a size other than the maximised one, which weston's desktop shell takes
// for a protocol error and closes the connection on ("xdg_surface geometry (640 x 424) does
// not match the configured maximized state (640 x 448)", SDL 3.2 and 3.4). A fullscreen
// window has no bar, and the compositor gives it its size in the configure that makes it
// fullscreen. So a window that the compositor maximised before SDL showed it, as a kiosk
// does (a desktop maximises a window when its user asks), is made fullscreen: under cage
// 0.3.1 (Debian testing and unstable) it fills the output. cage 0.1.4 (Debian 12)
// maximises the window only after its first frame, and the strip stays there.
void fill_kiosk_output() {
    if (video_driver_is("wayland") && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0) {
        SDL_SetWindowFullscreen(window, true);
    }
}
