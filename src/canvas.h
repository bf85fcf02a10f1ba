// The canvas is the width x height that initSDL was asked for. A display system may give
// the window another size: kiosk and tiling compositors fit windows to their output or
// tile, tiling X window managers to their frames. The canvas then fills the window, scaled
// with its aspect kept and black bars on two sides, and the pointer is given in canvas
// coordinates. A window of the requested size is drawn as it is, without any scaling.
// On an output with more pixels than points (a Wayland output of scale 1.25 to 2), a window
// of the requested size in points shows the canvas filling it, each canvas pixel a block
// of whole pixels.
#pragma once

#include <SDL3/SDL.h>

// The flags that initSDL creates the window with, once SDL's video has started.
SDL_WindowFlags window_flags();

// Once the window and renderer of an opening exist; from then on the canvas follows each
// size of the window as SDL learns it, and a window made fullscreen from outside the
// script gets the screen.
void fit_canvas_to_window();

// Before the window is destroyed: the canvas no longer follows it.
void stop_fitting_canvas();

// clearRenderer's clear in opaque r, g, b, which stays the draw colour.
void clear_canvas(Uint8 r, Uint8 g, Uint8 b);

// Right before every SDL_RenderPresent.
void prepare_present();

// A pointer position within the window, as SDL_GetMouseState gives it, in canvas
// coordinates.
void window_to_canvas(float& x, float& y);
