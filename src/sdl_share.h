// drelm's share of SDL, which is one per process: the host, other libraries and another
// copy of this library (loaded under another path, with globals of its own) may use it
// too. An opening takes its own start of SDL's events and of its video, and the closing
// gives back just these, so that SDL's audio, timers, events and windows of every other
// user live on. Where nothing else in the process holds any part of SDL, the closing
// ends all of SDL with SDL_Quit, as a program that uses SDL alone does.
#pragma once

// SDL's events (see opening_signals.h), then its video (see x11_connection.h). False, with
// SDL's error set to say why, where the video did not start; end_sdl then gives back what
// was taken.
bool start_sdl();

// Gives back what start_sdl took, then SDL_Quit where no part of SDL is held any more.
void end_sdl();
