// The Wayland compositor going away while the display is open. SDL's Wayland driver, and
// libdecor under it, can spin for ever in their dispatch once the connection has broken,
// so the connection is looked at before every call that dispatches, and a broken one counts
// as a lost display.
#pragma once

#include <SDL3/SDL.h>

// Once the window of an opening exists: notes its connection to the compositor, if it has
// one.
void watch_compositor_connection(SDL_Window* made);

// True when the display is lost, or libwayland has found the window's connection to the
// compositor broken, which then counts as lost from now on. For the moment before SDL reads
// the compositor's events.
bool compositor_connection_broken();

// The same, or the compositor has hung up the connection: for the moment before a present.
bool compositor_lost_now();

// The descriptor of the window's connection to the compositor, or -1 when it has none:
// what a signal handler may look at.
int compositor_socket();

// Before the display closes, and before each opening watches its own.
void forget_compositor_connection();
