#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "canvas.h"
#include "display_state.h"
#include "opening_libraries.h"
#include "opening_signals.h"
#include "present_pacing.h"
#include "script_functions.h"
#include "sdl_share.h"
#include "values.h"
#include "wayland_connection.h"
#include "window_limits.h"
#include "x11_connection.h"

namespace {

// SDL's error text must be read right after the failing call, before SDL_Quit resets it.
void write_sdl_failure(const char* prefix) {
    std::fputs(prefix, stdout);
    write_line(stdout, SDL_GetError());
}

// X11 carries window sizes in 16 bits: a larger axis is silently taken modulo 65536, and
// one that is a multiple of 65536 ends the process in window creation (BadValue on
// X_CreateWindow, from libX11's default error handler).
constexpr std::int64_t kX11MaxAxis = 65535;

bool x11_carries(std::int64_t w, std::int64_t h) {
    return w <= kX11MaxAxis && h <= kX11MaxAxis;
}

// Under Wayland, libdecor draws the window's decorations into a buffer of the window's
// size plus their margins (48 by 72 pixels with its cairo plugin) and computes its byte
// count in an int: where that count wraps, the process ends in window creation. The
// margin allowed here leaves room for larger decorations.
constexpr std::int64_t kDecorationMargin = 256;
constexpr std::int64_t kBytesPerPixel = 4;

bool decorated_frame_fits(std::int64_t w, std::int64_t h) {
    // Below 2^62 for any two int32 axes, so the product cannot overflow.
    return (w + kDecorationMargin) * (h + kDecorationMargin) <= INT32_MAX / kBytesPerPixel;
}

// Sizes that end the process while the window is made, before the renderer can be asked
// for its limit. Every window system takes the sizes that pass both checks.
bool size_fits_window_system(std::int32_t w, std::int32_t h) {
    if (x11_carries(w, h) && decorated_frame_fits(w, h)) {
        return true;
    }
    if (video_driver_is("x11")) {
        return x11_carries(w, h);
    }
    if (video_driver_is("wayland")) {
        return decorated_frame_fits(w, h);
    }
    return true;
}

// Beyond the renderer's largest texture, drawing is lost or shifted, and under X11 the
// first presented frame can end the process.
bool size_fits_renderer(SDL_Renderer* made, std::int32_t w, std::int32_t h) {
    const Sint64 limit = renderer_axis_limit(made);
    return w <= limit && h <= limit;
}

// Wayland sends the title in one message of at most 4096 bytes, and a longer title (from
// 4084 bytes) hangs the process in SDL_CreateWindowAndRenderer; the X server answers a
// title above its request limit (16 MiB) with an error that ends the process. Any title
// bar shows far less than this.
constexpr std::size_t kMaxTitleBytes = 2047;
constexpr std::size_t kMaxUtf8SequenceBytes = 4;
char shortened_title[kMaxTitleBytes + 1];

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The title itself, or its first kMaxTitleBytes bytes or fewer, ending before a UTF-8
// character that would not fit whole. Text that is not UTF-8 is cut at the limit.
const char* displayable_title(const char* title) {
    std::size_t length = strnlen(title, kMaxTitleBytes + 1);
    if (length <= kMaxTitleBytes) {
        return title;
    }
    length = kMaxTitleBytes;
    for (std::size_t back = 0; back < kMaxUtf8SequenceBytes - 1 && is_utf8_continuation(title[length]); ++back) {
        --length;
    }
    if (is_utf8_continuation(title[length])) {
        length = kMaxTitleBytes;
    }
    std::memcpy(shortened_title, title, length);
    shortened_title[length] = '\0';
    return shortened_title;
}

// SDL's X11 driver makes an OpenGL window through GLX, which not every X server offers
// every client: an Xvfb started with -extension GLX has none, and an untrusted client (ssh
// -X with ForwardX11Trusted no, OpenSSH's own default) is shown BIG-REQUESTS and XC-MISC
// alone. SDL then fails the window ("GLX is not supported"), though Mesa's EGL draws on
// the same server exactly as over GLX. SDL makes the window through EGL only when
// SDL_HINT_VIDEO_FORCE_EGL is set as its video starts: X11_CreateDevice picks its GL
// functions by it, and X11_GL_LoadLibrary fails on the missing GLX before it looks at the
// hint again. The failed window leaves nothing to undo (SDL keeps libGL.so.1 loaded, as it
// always does). So where GLX could not make the window, the video is started once more
// with the hint (where the host, or another copy of this library, holds SDL's video too,
// it does not start anew, and GLX's failure stands); a choice of the hint by the user or
// the host, either way, stands. The hint goes again once the window is made, after SDL's
// last reading of it, so that the host's own windows and the next opening try GLX first,
// on whichever server they find. Where neither makes the window, GLX's text is the one
// that says what the server lacks. To see it: initSDL on `Xvfb -extension GLX`.
bool egl_may_make_what_glx_could_not() {
    return video_driver_is("x11") && SDL_GetHint(SDL_HINT_VIDEO_FORCE_EGL) == nullptr;
}

bool create_window_and_renderer(const char* title) {
    return SDL_CreateWindowAndRenderer(title, width, height, window_flags(), &window, &renderer);
}

// With SDL's error set to the failure of the first try where none made them.
bool make_window_and_renderer(const char* title) {
    if (create_window_and_renderer(title)) {
        return true;
    }
    if (!egl_may_make_what_glx_could_not()) {
        return false;
    }
    const std::string glx_failure = SDL_GetError();
    end_sdl();
    SDL_SetHint(SDL_HINT_VIDEO_FORCE_EGL, "1");
    const bool made = start_sdl() && create_window_and_renderer(title);
    SDL_ResetHint(SDL_HINT_VIDEO_FORCE_EGL);
    if (!made) {
        SDL_SetError("%s", glx_failure.c_str());
    }
    return made;
}

void close_display() {
    stop_fitting_canvas();
    if (renderer != nullptr) {
        stop_present_pacing();
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    forget_compositor_connection();
    end_sdl();
    stop_watching_quit_signals();
}

TarvelValue refuse_window_dimensions() {
    write_line(stdout, "Invalid window dimensions");
    close_display();
    return int_result(1);
}

}  // namespace

TarvelValue initSDL(TarvelValue* args, int arg_count) {
    if (hasRunInit) {
        return int_result(2);
    }
    static constexpr TarvelValueType kinds[] = {TARVEL_STRING, TARVEL_INT, TARVEL_INT};
    if (!arguments_ok(args, arg_count, kinds)) {
        return failure_result();
    }
    note_libraries_before_opening();
    if (!start_sdl()) {
        write_sdl_failure("SDL could not initialize! SDL Error: ");
        // Until SDL_Quit, SDL keeps what the failed start set up, and its first reading
        // of the environment; end_sdl quits it where nothing else holds it.
        end_sdl();
        return int_result(1);
    }
    width = args[1].data.int_val;
    height = args[2].data.int_val;
    if (width <= 0 || height <= 0 || !size_fits_window_system(width, height)) {
        return refuse_window_dimensions();
    }
    // A host may hand over a string record without text; SDL gets an empty title then.
    const char* title = args[0].data.string_val != nullptr ? args[0].data.string_val : "";
    if (!make_window_and_renderer(displayable_title(title))) {
        write_sdl_failure("Window could not be created! SDL Error: ");
        end_sdl();
        return int_result(1);
    }
    if (!size_fits_renderer(renderer, width, height)) {
        return refuse_window_dimensions();
    }
    keep_libraries_of_opening();
    watch_window_connection(window);
    watch_compositor_connection(window);
    start_present_pacing();
    fit_canvas_to_window();
    give_quit_signals_to_sdl(compositor_socket());
    hasRunInit = true;
    return int_result(0);
}

TarvelValue cleanup(TarvelValue*, int) {
    if (hasRunInit) {
        close_display();
        hasRunInit = false;
    }
    return int_result(0);
}

TarvelValue delay(TarvelValue* args, int arg_count) {
    if (!arguments_ok(args, arg_count, int_kinds<1>)) {
        return failure_result();
    }
    const std::int32_t milliseconds = args[0].data.int_val;
    if (milliseconds < 0) {
        return int_result(-1);
    }
    SDL_Delay(static_cast<Uint32>(milliseconds));
    return int_result(0);
}
