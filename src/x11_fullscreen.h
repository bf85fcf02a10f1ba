// A window that an X window manager makes fullscreen, from outside the script.
#pragma once

// For SDL_EVENT_WINDOW_ENTER_FULLSCREEN: lets the window manager give the window the
// size of the screen (see x11_fullscreen.cpp).
void let_window_fill_screen();
