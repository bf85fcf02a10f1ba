// SIGINT and SIGTERM while the display opens: they do what the host had them do, as before
// initSDL. SDL's handling of them, which makes them a quit event, starts once it is open.
#pragma once

// SDL_InitSubSystem(SDL_INIT_EVENTS), which sets SDL's handlers of the two signals where
// the host left them at their default actions, with the host's handling put back straight
// after. SDL_Init then starts the video on the events already started.
void start_events_with_host_signals();

// SDL's handlers of the two signals, as its start of events set them: once the display is
// open.
void give_quit_signals_to_sdl();

// SDL_QuitSubSystem(SDL_INIT_EVENTS) for the start of events above, if it took one. SDL
// puts the default actions back where its handlers are set, once no one else in the
// process holds its events.
void give_back_events();
