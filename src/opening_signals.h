// SIGINT and SIGTERM while the display opens: they do what the host had them do, as before
// initSDL. SDL's handling of them, which makes them a quit event, starts once it is open;
// under Wayland it ends once the compositor has hung up.
#pragma once

// SDL_InitSubSystem(SDL_INIT_EVENTS), which sets SDL's handlers of the two signals where
// the host left them at their default actions, with the host's handling put back straight
// after. SDL_Init then starts the video on the events already started.
void start_events_with_host_signals();

// SDL's handlers of the two signals, as its start of events set them: once the display is
// open. Given the socket of the window's connection to a Wayland compositor (-1 for none),
// a signal that comes once the compositor has hung up that socket does what the host had it
// do instead.
void give_quit_signals_to_sdl(int compositor_socket);

// SDL_QuitSubSystem(SDL_INIT_EVENTS) for the start of events above, if it took one. SDL
// puts the default actions back where its handlers are set, once no one else in the
// process holds its events.
void give_back_events();

// Once the events are given back, after give_quit_signals_to_sdl: where drelm's handlers
// still stand in front of SDL's, SDL's again while another user of SDL holds its events,
// otherwise the host's handling of the two signals.
void stop_watching_quit_signals();
