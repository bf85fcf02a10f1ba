#include "canvas.h"

#include "display.h"
#include "window_limits.h"
#include "x11_fullscreen.h"

namespace {

// True while the window's size in pixels differs from the requested size; SDL's logical
// presentation is on exactly then, and SDL keeps it fitted to every later size itself.
bool scaled = false;
// True once the window has had a size other than the requested one in this opening; from
// then on it may become smaller than the GL framebuffer at any resize (see prepare_present).
bool resized = false;

void fit_canvas_to(int pixel_width, int pixel_height) {
    const bool differs = pixel_width != width || pixel_height != height;
    resized = resized || differs;
    if (differs == scaled) {
        return;
    }
    scaled = differs;
    SDL_SetRenderLogicalPresentation(renderer, width, height,
                                     differs ? SDL_LOGICAL_PRESENTATION_LETTERBOX : SDL_LOGICAL_PRESENTATION_DISABLED);
}

// SDL's render output is the window's drawable area, in pixels.
void fit_canvas_to_output() {
    int pixel_width = 0;
    int pixel_height = 0;
    if (SDL_GetRenderOutputSize(renderer, &pixel_width, &pixel_height)) {
        fit_canvas_to(pixel_width, pixel_height);
    }
}

}  // namespace

void fit_canvas_to_window() {
    watch_window_limit();
    scaled = false;
    resized = false;
    fit_canvas_to_output();
}

void follow_window_size(const SDL_Event& taken) {
    if (taken.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
        fit_canvas_to_output();
    } else if (taken.type == SDL_EVENT_WINDOW_ENTER_FULLSCREEN) {
        let_window_fill_screen();
    }
}

// Mesa's software EGL on Wayland (swrast, Mesa 22.3 of Debian 12) gives its GL framebuffer
// a new window size only at the first drawing after a present, but gives it to the buffer
// that it hands the compositor at the present itself; and the window made at the requested
// size gets the compositor's size while SDL shows it, after the GL context has been made.
// A present with nothing drawn since the one before, once the window has become smaller,
// copies the framebuffer of the old size into the smaller buffer: SIGSEGV in memcpy under
// SDL_RenderPresent, or a corrupted heap. Mesa 25 (Debian 13) cuts the copy to the buffer.
// To see it, with SDL alone under weston's kiosk shell, open a window larger than its
// output, then clear, present, poll events and present again. A triangle that covers no
// pixel is drawing enough, and changes nothing on the screen. It lies outside the canvas:
// SDL 3.4 with Mesa 26 loses a fill at the canvas's origin that such a triangle at 0,0
// follows (drawRect 0 0 640 512 and renderFrame on a scaled window showed the clear colour
// alone).
bool prepare_present() {
    if (!resized) {
        return true;
    }
    // A window past the renderer's limit is larger than the one asked for, so it has been
    // resized; nothing at all may be drawn into its frame.
    if (window_too_large()) {
        return false;
    }
    SDL_Vertex nowhere[3] = {};
    for (SDL_Vertex& corner : nowhere) {
        corner.position = {-1.0f, -1.0f};
    }
    SDL_RenderGeometry(renderer, nullptr, nowhere, 3, nullptr, 0);
    return true;
}

// SDL 3.2 draws the bars beside a letterboxed canvas black at each present; SDL 3.4 leaves
// them as SDL_RenderClear made them, which fills the whole window with the clear colour.
// Clearing the window to black and filling the canvas keeps the bars black on both.
void clear_canvas(Uint8 r, Uint8 g, Uint8 b) {
    if (!scaled) {
        SDL_SetRenderDrawColor(renderer, r, g, b, 255);
        SDL_RenderClear(renderer);
        return;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, r, g, b, 255);
    const SDL_FRect canvas{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    SDL_RenderFillRect(renderer, &canvas);
}

// A canvas scaled to less than a pixel across or down has no position to give: SDL would
// divide by its size on the screen, 0. The pointer keeps its window coordinates then.
void window_to_canvas(float& x, float& y) {
    if (!scaled) {
        return;
    }
    SDL_FRect shown{};
    if (SDL_GetRenderLogicalPresentationRect(renderer, &shown) && shown.w >= 1.0f && shown.h >= 1.0f) {
        SDL_RenderCoordinatesFromWindow(renderer, x, y, &x, &y);
    }
}
