// Exits with 0 once the compositor named by WAYLAND_DISPLAY (in XDG_RUNTIME_DIR) answers,
// and with 1 while it cannot be reached or does not answer. The socket exists before the
// compositor serves it, so the fixture asks with this; SDL's Wayland driver initialises
// only after a round trip to the compositor.
#include <SDL3/SDL.h>

int main() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "wayland");
    const bool answered = SDL_Init(SDL_INIT_VIDEO);
    SDL_Quit();
    return answered ? 0 : 1;
}
