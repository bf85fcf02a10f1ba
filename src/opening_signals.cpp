#include "opening_signals.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "x11_connection.h"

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
struct sigaction host_handling[std::size(kQuitSignals)];
struct sigaction sdl_handling[std::size(kQuitSignals)];

bool events_taken = false;

// Once the display is open, SDL's Wayland code can be stuck for good after the compositor
// went away (see wayland_connection.cpp), where SDL's quit event would never be taken. So
// where SDL set its handlers, these stand in front of them under Wayland: while the
// compositor's connection is up they hand the signal to SDL's handler; once the compositor
// has hung up it, the signal does what the host had it do, as after cleanup, and a default
// action ends the host wherever it is stuck.
struct sigaction watching_handling[std::size(kQuitSignals)];
volatile sig_atomic_t watched_socket = -1;

std::size_t index_of(int signal_number) {
    return signal_number == kQuitSignals[0] ? 0 : 1;
}

bool sdl_set_its_own(std::size_t i) {
    return sdl_handling[i].sa_handler != host_handling[i].sa_handler;
}

void hand_to_sdl_or_host(int signal_number) {
    const int saved_errno = errno;
    const std::size_t i = index_of(signal_number);
    if (server_hung_up(watched_socket)) {
        // The signal is blocked until this handler returns, and then taken as the host has it.
        sigaction(signal_number, &host_handling[i], nullptr);
        raise(signal_number);
    } else {
        sdl_handling[i].sa_handler(signal_number);
        // SDL's handler sets itself again with signal().
        sigaction(signal_number, &watching_handling[i], nullptr);
    }
    errno = saved_errno;
}

bool watching(std::size_t i) {
    struct sigaction now{};
    sigaction(kQuitSignals[i], nullptr, &now);
    return now.sa_handler == hand_to_sdl_or_host;
}

}  // namespace

void start_events_with_host_signals() {
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], nullptr, &host_handling[i]);
    }
    // Where this fails, SDL_Init fails the same way right after, and says why.
    events_taken = SDL_InitSubSystem(SDL_INIT_EVENTS);
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        sigaction(kQuitSignals[i], &host_handling[i], &sdl_handling[i]);
    }
}

void give_quit_signals_to_sdl(int compositor_socket) {
    watched_socket = compositor_socket;
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        if (compositor_socket < 0 || !sdl_set_its_own(i)) {
            sigaction(kQuitSignals[i], &sdl_handling[i], nullptr);
            continue;
        }
        watching_handling[i] = sdl_handling[i];
        watching_handling[i].sa_handler = hand_to_sdl_or_host;
        sigaction(kQuitSignals[i], &watching_handling[i], nullptr);
    }
}

void give_back_events() {
    if (events_taken) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        events_taken = false;
    }
}

void stop_watching_quit_signals() {
    const bool sdl_events_held = SDL_WasInit(SDL_INIT_EVENTS) != 0;
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        // A handler that the host set meanwhile stays.
        if (watching(i)) {
            sigaction(kQuitSignals[i], sdl_events_held ? &sdl_handling[i] : &host_handling[i], nullptr);
        }
    }
    watched_socket = -1;
}
