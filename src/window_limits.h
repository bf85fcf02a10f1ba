// The largest window the renderer draws into. initSDL refuses larger sizes, but a window
// manager or another client (xdotool windowsize) can give the open window one; frames are
// then neither drawn nor presented until the window is back within the limit: a present,
// or a big disc's handover, into so large a frame corrupts memory, and what the script
// drew meanwhile would only pile up in SDL's queue.
#pragma once

#include <SDL3/SDL.h>

// The longest side, in pixels, of what the renderer draws.
Sint64 renderer_axis_limit(SDL_Renderer* made);

// Once the window and renderer of an opening exist: reads the renderer's limit and checks
// the window's size in pixels against it.
void start_window_limit();

// Each new size of the window in pixels, as SDL learns it: one line on standard output
// each time it grows past the limit.
void follow_window_limit(int pixel_width, int pixel_height);

// True while the window's size is past the limit: nothing may be drawn or presented
// then, as on a lost display.
extern bool windowTooLarge;

// The limit of the open window, as start_window_limit read it.
Sint64 window_axis_limit();
