#include "window_limits.h"

#include <cstdio>

#include "display_state.h"
#include "values.h"

bool windowTooLarge = false;

namespace {

// A renderer that reports no limit (SDL's software renderer) is held to what the GL
// renderers report here: a frame of 1 GiB at most, far from the 4 GiB at which frame
// sizes wrap in 32 bits.
constexpr Sint64 kAxisLimitWhenUnreported = 16384;

Sint64 axis_limit = kAxisLimitWhenUnreported;

}  // namespace

// Past the limit, drawing into the window's frame corrupts memory: with Mesa's llvmpipe a
// window of 32767x32767 ends the process at the next present (SIGSEGV in its rasteriser's
// threads, or an xcb assertion on the frame sent to the X server).
void follow_window_limit(int pixel_width, int pixel_height) {
    const bool past = pixel_width > axis_limit || pixel_height > axis_limit;
    if (past && !windowTooLarge) {
        char line[192];
        std::snprintf(line, sizeof line,
                      "Window too large! The window is %dx%d pixels and the renderer draws at most %lldx%lld; "
                      "nothing is shown until it is smaller",
                      pixel_width, pixel_height, static_cast<long long>(axis_limit),
                      static_cast<long long>(axis_limit));
        write_line(stdout, line);
    }
    windowTooLarge = past;
}

Sint64 renderer_axis_limit(SDL_Renderer* made) {
    const Sint64 limit =
        SDL_GetNumberProperty(SDL_GetRendererProperties(made), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
    return limit > 0 ? limit : kAxisLimitWhenUnreported;
}

void start_window_limit() {
    axis_limit = renderer_axis_limit(renderer);
    windowTooLarge = false;
    int pixel_width = 0;
    int pixel_height = 0;
    if (SDL_GetWindowSizeInPixels(window, &pixel_width, &pixel_height)) {
        follow_window_limit(pixel_width, pixel_height);
    }
}

Sint64 window_axis_limit() {
    return axis_limit;
}
