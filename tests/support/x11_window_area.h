// Where the X server shows a window made by SDL's x11 driver.
#pragma once

#include <SDL3/SDL.h>

struct WindowArea {
    int x = 0;  // the top left pixel of what the window draws, on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window's own area, without the border that a window manager may give it: SDL puts
// the window's position at that border's outer corner. False when the X server cannot say.
bool x11_window_area(SDL_Window* window, WindowArea& area);
