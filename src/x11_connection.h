// The X server going away while the display is open. libX11 ends the process when a
// connection breaks, unless every connection has been told otherwise beforehand, and at
// protocol errors that nobody catches; these functions start and stop SDL's video with
// that done, and say when it happened.
#pragma once

#include <SDL3/SDL.h>

// True from the moment a connection that SDL opened to the X server broke, or
// display_lost_now found the window's connection closed by the server (under Wayland,
// compositor_lost_now found the compositor's), until quit_video: the display is gone, and
// nothing may be sent to it any more.
extern bool displayLost;

// SDL_Init(SDL_INIT_VIDEO), with every X connection that SDL opens in it made to count
// as lost, rather than end the process, when it breaks, and the protocol errors on them
// that SDL does not catch dropped. Fails, with SDL's error set to say why, on an X server
// whose screen SDL cannot draw on.
bool init_video();

// SDL_QuitSubSystem(SDL_INIT_VIDEO) for the start that init_video took, then the process's
// handling of X errors and broken connections as it was before init_video. SDL's video
// ends there unless another user of it in the process holds it too.
void quit_video();

// Once the window of an opening exists: notes the socket of its X connection, if it has one.
void watch_window_connection(SDL_Window* made);

// True when the display server at the other end of the socket has closed it. Safe in a
// signal handler.
bool server_hung_up(int socket);

// True when the display is lost, or the X server has closed the window's connection though
// libX11 has not read that yet, which then counts as lost from now on. For the moments
// before SDL hands drawing to GL: GL must not draw on a lost display (see
// x11_connection.cpp).
bool display_lost_now();

// True, once after the display was lost, with the line that says so, for the X server or
// the Wayland compositor, written to standard output: the moment to give the script its
// quit event.
bool report_lost_display();
