// The largest window the renderer draws into. initSDL refuses larger sizes, but a window
// manager or another client (xdotool windowsize) can give the open window one; frames are
// then not presented until the window is back within the limit. What the script draws
// meanwhile stays in SDL's queue, and the first frame presented after draws all of it.
#pragma once

#include <SDL3/SDL.h>

// The longest side, in pixels, of what the renderer draws.
Sint64 renderer_axis_limit(SDL_Renderer* made);

// Once the window and renderer of an opening exist: follows the window's size in pixels
// from then on, with one line on standard output each time it grows past the limit.
void watch_window_limit();

// True while the window's size is past the limit: nothing may be presented then.
bool window_too_large();

// The limit of the open window, as watch_window_limit read it.
Sint64 window_axis_limit();
