/*
 * Defines the display state that the drawing code shares, and the two helpers that need more than
 * a flag test. display_open calls write_guard_line only when hasRunInit is false, so the usual
 * path of a drawing call prints nothing.
 */
#include "display_state.h"

#include <cstdio>
#include <cstring>
#include <iterator>

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Event event{};
std::int32_t width = 0;
std::int32_t height = 0;
bool hasRunInit = false;

namespace {

// Indexed by Guarded.
constexpr const char* guard_lines[] = {
    "Cannot poll event, please run !drelm:initSDL first",
    "Cannot get key, please run !drelm:initSDL first",
    "Cannot get mouse position, please run !drelm:initSDL first",
    "Cannot get window size, please run !drelm:initSDL first",
    "Cannot clear renderer, please run !drelm:initSDL first",
    "Cannot render frame, please run !drelm:initSDL first",
    "Cannot set pixel, please run !drelm:initSDL first",
    "Cannot draw line, please run !drelm:initSDL first",
    "Cannot draw rectangle, please run !drelm:initSDL first",
    "Cannot draw rectangle outline, please run !drelm:initSDL first",
    "Cannot draw circle, please run !drelm:initSDL first",
};
// drawCircle, the last enumerator, is 10, so the table must hold 11 lines; otherwise the unchecked
// index in write_guard_line could run past its end.
static_assert(std::size(guard_lines) == static_cast<std::size_t>(Guarded::drawCircle) + 1);

}  // namespace

// One line, flushed, so that it is out before the call returns, as every message is.
void write_guard_line(Guarded function) {
    std::puts(guard_lines[static_cast<std::size_t>(function)]);
    std::fflush(stdout);
}

bool video_driver_is(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL gives null until its video has started, and strcmp must not see that; the answer is then
    // false for every name.
    return driver != nullptr && std::strcmp(driver, name) == 0;
}
