// A window that an X window manager makes fullscreen, from outside the script.
#pragma once

// As SDL sends SDL_EVENT_WINDOW_ENTER_FULLSCREEN, while it reads the X server's events and
// before it reads the window's leaving fullscreen: lets the window manager give the window
// the size of the screen (see x11_fullscreen.cpp). Called later, once the window may have
// left fullscreen again, it would take away the fixed size that SDL has set back.
void let_window_fill_screen();
