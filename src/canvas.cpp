#include "canvas.h"

#include <SDL3/SDL_egl.h>

#include "display_state.h"
#include "kiosk_window.h"
#include "window_limits.h"
#include "x11_fullscreen.h"

namespace {

// SDL's logical presentation, on while the window's size in pixels differs from the
// requested size, or its size in points does (see canvas_fills_window). SDL keeps it fitted
// to every later size itself.
SDL_RendererLogicalPresentation presentation = SDL_LOGICAL_PRESENTATION_DISABLED;

bool scaled() {
    return presentation != SDL_LOGICAL_PRESENTATION_DISABLED;
}

// True once the window has had a size other than the requested one in this opening; from
// then on it may become smaller than the GL framebuffer at any resize (see prepare_present).
bool resized = false;

// True when initSDL asked for a window of high pixel density (see window_flags).
bool high_density = false;

// A window of the requested size in pixels shows the canvas as it is. Any other size is a
// window of high pixel density that has the requested size in points, each point 1.25,
// 1.5 or 2 pixels across, or one that the display system fitted the window to; either
// way the canvas fills it, its aspect kept. SDL draws each shape at the scale, with no
// texture in between, so a canvas pixel is a block of whole pixels of its colour: 2 x 2
// at 200 %, 1 or 2 wide and high at 125 % to 175 %, where a block of 1.5 pixels cannot
// be drawn sharp. A window of another size in points but the requested size in pixels is
// scaled by 1, for SDL to give the pointer in pixels.
bool canvas_fills_window(int pixel_width, int pixel_height) {
    if (pixel_width != width || pixel_height != height) {
        return true;
    }
    if (!high_density) {
        return false;
    }
    int point_width = 0;
    int point_height = 0;
    SDL_GetWindowSize(window, &point_width, &point_height);
    return point_width != width || point_height != height;
}

void fit_canvas_to(int pixel_width, int pixel_height) {
    resized = resized || pixel_width != width || pixel_height != height;
    const SDL_RendererLogicalPresentation fitted = canvas_fills_window(pixel_width, pixel_height)
                                                       ? SDL_LOGICAL_PRESENTATION_LETTERBOX
                                                       : SDL_LOGICAL_PRESENTATION_DISABLED;
    if (fitted == presentation) {
        return;
    }
    presentation = fitted;
    SDL_SetRenderLogicalPresentation(renderer, width, height, fitted);
}

// SDL's render output is the window's drawable area, in pixels.
void fit_canvas_to_output() {
    int pixel_width = 0;
    int pixel_height = 0;
    if (SDL_GetRenderOutputSize(renderer, &pixel_width, &pixel_height)) {
        fit_canvas_to(pixel_width, pixel_height);
    }
}

// SDL learns a new window size while it reads the display server's events, in whichever
// call reads them, and from then on draws and maps the pointer by it, though the script
// may take the size event itself later, behind others in its queue. So the canvas and the
// window's limit follow the size in an event watch, as SDL learns it. Followed only when
// the script polled the event, a present into a window past the limit ended the host, and
// under openbox with SDL 3.4 getMousePos gave window coordinates on a window that had just
// been made fullscreen: the size went from 1280x1024 to 320x240 and back, and the pointer
// was read between SDL's reading of the last size and the script's poll of it. A window
// that a window manager makes fullscreen is let fill the screen there too: done at the
// script's poll of the event, that came too late for a window that had left fullscreen by
// then, and SDL kept the screen's size for the window's life (see x11_fullscreen.cpp).
// SDL's event queue is the process's: the windows of the host, or of another copy of this
// library, send their events through the watch too. SDL_Quit removes the watch only where
// the closing ends all of SDL, so the closing removes it itself.
SDL_WindowID followed_window = 0;

bool SDLCALL follow_size_events(void*, SDL_Event* taken) {
    if (taken->type < SDL_EVENT_WINDOW_FIRST || taken->type > SDL_EVENT_WINDOW_LAST ||
        taken->window.windowID != followed_window) {
        return true;
    }
    if (taken->type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
        follow_window_limit(taken->window.data1, taken->window.data2);
        fit_canvas_to(taken->window.data1, taken->window.data2);
    } else if (taken->type == SDL_EVENT_WINDOW_ENTER_FULLSCREEN) {
        let_window_fill_screen();
    }
    return true;
}

// The size of the EGL surface that the renderer draws into, where it draws into one.
bool egl_surface_size(int& surface_width, int& surface_height) {
    const SDL_EGLDisplay display = SDL_EGL_GetCurrentDisplay();
    const SDL_EGLSurface surface = display != nullptr ? SDL_EGL_GetWindowSurface(window) : nullptr;
    const auto query = reinterpret_cast<PFNEGLQUERYSURFACEPROC>(SDL_EGL_GetProcAddress("eglQuerySurface"));
    return surface != nullptr && query != nullptr && query(display, surface, EGL_WIDTH, &surface_width) &&
           query(display, surface, EGL_HEIGHT, &surface_height);
}

// SDL draws by the window's size as soon as it learns it, but Mesa's EGL on Wayland gives
// the window's surface a new size only at its next swap. A compositor that gives the window
// its size while SDL shows it, inside SDL_CreateWindowAndRenderer (the kiosk shells of
// weston and of cage 0.2, which fit it to their output), leaves the surface of the size the
// window was made at for the script's first frame: SDL places the canvas for the new size
// in a buffer of the old one, and that frame comes out black or misplaced, on the screen and
// read back, for good in a script that draws only once. To see it, with SDL alone under
// cage 0.2.0 (Debian 13), open a resizable window of 320x240, fill it and present once:
// SDL gives 1280x720, eglQuerySurface 320x240, and the screen stays black; the frames after
// a present are right. One present of a black window at the opening gives the surface the
// window's size.
void give_surface_the_window_size() {
    int surface_width = 0;
    int surface_height = 0;
    int pixel_width = 0;
    int pixel_height = 0;
    if (!egl_surface_size(surface_width, surface_height) ||
        !SDL_GetRenderOutputSize(renderer, &pixel_width, &pixel_height) ||
        (surface_width == pixel_width && surface_height == pixel_height)) {
        return;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    prepare_present();
    SDL_RenderPresent(renderer);
}

}  // namespace

// Wayland compositors show a window of ordinary pixel density on an output of scale 2 or
// 150 % enlarged with filtering: a canvas pixel comes out as a blurred blob. Asked for high
// pixel density, SDL gives the window as many pixels as the output shows, and follows the
// output's scale when it changes or the window moves to another output. On an output of
// scale 1 SDL makes the same buffer with the flag as without it. An X server's scale
// (Xft.dpi, SDL_VIDEO_X11_SCALING_FACTOR) is a content scale alone: SDL's X11 windows have
// as many pixels as points, and are made without the flag as they always were.
//
// SDL 3.2's Wayland driver takes the size that the compositor gives a window only when the
// window is resizable or fullscreen: a window of fixed size keeps its own whatever the
// compositor configures (handle_configure_xdg_toplevel: "If we're a fixed-size window, we
// know our size for sure. Always assume the configure is wrong"). A tiling compositor
// shows such a window in its tile as it is: sway 1.7 centres it with the tile's background
// around it, and in a tile smaller than the window shows the window's top left corner, cut
// at the tile, where the pointer beyond the tile moves nothing in the window. To see it,
// with SDL alone under sway, open a window of 320x240 that is not resizable and tile it
// (`swaymsg floating disable`): SDL_GetWindowSizeInPixels stays 320x240 in a tile of
// 1280x1024. Under Wayland the window is therefore resizable too, the only way for SDL to
// take the tile's size; a stacking desktop still opens it at the requested size, and lets
// the user resize or maximise it, as any resizable window. Under X11 the window manager
// resizes a window of fixed size itself (ratpoison does) and SDL follows it, so the window
// stays of fixed size there. The window is resizable at every scale: sway at 150 % and
// 200 % tiles it as every other window, letterboxed and sharp, where a window of fixed size
// floated, or kept its size in the corner of its tile. Under weston's desktop shell at
// scale 2 a resizable window has libdecor's resize borders, and where no cursor theme is
// installed the cursor that libdecor shows over them is libwayland-cursor's own, 16x15
// pixels, which weston 16 refuses at scale 2 and closes the connection on ("surface size
// (16x15) was not an integer multiple of scale (2)"): 5 of 40 openings on Debian testing
// and on unstable, with the pointer over the border as the window appeared; the script
// gets the quit event (see wayland_connection.cpp), and with a cursor theme 0 of 40 were
// lost. The crash in eglSwapBuffers that SDL 3.4.18 with Mesa 26 once showed in the first
// frames of such a window did not show, there nor under weston at scale 1 and sway at 2
// and 1.5 (0 of 40 on each release). To see the refusal, with SDL alone and no cursor
// theme, open resizable windows under weston's desktop shell at scale 2 with the pointer
// where their borders come.
SDL_WindowFlags window_flags() {
    high_density = video_driver_is("wayland");
    if (!high_density) {
        return SDL_WINDOW_OPENGL;
    }
    return SDL_WINDOW_OPENGL | SDL_WINDOW_HIGH_PIXEL_DENSITY | SDL_WINDOW_RESIZABLE;
}

void fit_canvas_to_window() {
    start_window_limit();
    presentation = SDL_LOGICAL_PRESENTATION_DISABLED;
    resized = false;
    fit_canvas_to_output();
    give_surface_the_window_size();
    followed_window = SDL_GetWindowID(window);
    SDL_AddEventWatch(follow_size_events, nullptr);
    fill_kiosk_output();
}

void stop_fitting_canvas() {
    SDL_RemoveEventWatch(follow_size_events, nullptr);
    followed_window = 0;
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
void prepare_present() {
    if (!resized) {
        return;
    }
    SDL_Vertex nowhere[3] = {};
    for (SDL_Vertex& corner : nowhere) {
        corner.position = {-1.0f, -1.0f};
    }
    SDL_RenderGeometry(renderer, nullptr, nowhere, 3, nullptr, 0);
}

// SDL 3.2 draws the bars beside a letterboxed canvas black at each present; SDL 3.4 leaves
// them as SDL_RenderClear made them, which fills the whole window with the clear colour.
// Clearing the window to black and filling the canvas keeps the bars black on both.
void clear_canvas(Uint8 r, Uint8 g, Uint8 b) {
    if (!scaled()) {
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
    if (!scaled()) {
        return;
    }
    SDL_FRect shown{};
    if (SDL_GetRenderLogicalPresentationRect(renderer, &shown) && shown.w >= 1.0f && shown.h >= 1.0f) {
        SDL_RenderCoordinatesFromWindow(renderer, x, y, &x, &y);
    }
}
