#include "opening_signals.h"

#include <SDL3/SDL.h>

#include <csignal>
#include <iterator>

namespace {

// From its start of events on, SDL turns SIGINT and SIGTERM into a quit event, which the
// script can only take at pollEvent. Until the display is open SDL waits for the display
// server's answers, and where none comes it waits for ever: a host stuck there could be
// ended only by SIGKILL. A compositor that takes the connection and never answers (or one
// that is stopped) holds SDL_Init so on every SDL, and a stopped one holds
// SDL_CreateWindowAndRenderer the same way. To see it: set WAYLAND_DISPLAY to a socket
// that is listened on and never read, call initSDL, send SIGTERM. So the host's own
// handling of the two stands until the display is open, as before initSDL: a default
// action ends the host. SDL's events start apart from its video and first, so that its
// handlers are set, and can be put aside, before any wait.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
struct sigaction sdl_handling[std::size(kQuitSignals)];

bool events_taken = false;

}  // namespace

void start_events_with_host_signals() {
    struct sigaction host_handling[std::size(kQuitSignals)];
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], nullptr, &host_handling[i]);
    }
    // Where this fails, SDL_Init fails the same way right after, and says why.
    events_taken = SDL_InitSubSystem(SDL_INIT_EVENTS);
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &host_handling[i], &sdl_handling[i]);
    }
}

void give_quit_signals_to_sdl() {
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &sdl_handling[i], nullptr);
    }
}

void give_back_events() {
    if (events_taken) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        events_taken = false;
    }
}
