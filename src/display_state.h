// The state of the display that every part of the library reads: the one window and
// renderer, the video driver that SDL runs them on, the last polled event and the requested
// window size, and the guard of the functions that need the display open. The display is
// open while hasRunInit is true.
#pragma once

#include <SDL3/SDL.h>
#include <cstdint>

extern SDL_Window* window;
extern SDL_Renderer* renderer;
extern SDL_Event event;
extern std::int32_t width;
extern std::int32_t height;
extern bool hasRunInit;

// The functions that refuse to run while the display is closed, each with its own line.
enum class Guarded {
    pollEvent,
    getLastKey,
    getMousePos,
    getWindowSize,
    clearRenderer,
    renderFrame,
    setPixel,
    drawLine,
    drawRect,
    drawRectOutline,
    drawCircle,
};

void write_guard_line(Guarded function);

// Whether SDL's video runs on the driver of that name ("x11", "wayland", "offscreen").
bool video_driver_is(const char* name);

// True while the display is open; otherwise writes the function's guard line to standard output.
inline bool display_open(Guarded function) {
    if (hasRunInit) [[likely]] {
        return true;
    }
    write_guard_line(function);
    return false;
}
