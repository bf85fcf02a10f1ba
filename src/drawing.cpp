#include <algorithm>
#include <array>
#include <cstdint>

#include "canvas.h"
#include "display_state.h"
#include "far_geometry.h"
#include "present_pacing.h"
#include "script_functions.h"
#include "values.h"
#include "wayland_connection.h"
#include "window_limits.h"
#include "x11_connection.h"

namespace {

// No frame can be shown while the display is lost or the window is past the renderer's
// limit: drawing and presenting then give 0 and touch nothing.
bool frames_hidden() {
    return displayLost || windowTooLarge;
}

// Whether anything was drawn since the last present. A present of nothing new hands GL
// nothing to draw, so it has nothing to wait for either.
bool frame_drawn = false;

// The lower bound is tested first, so a value equal to either bound comes back unchanged.
std::int32_t clamp(std::int32_t value, std::int32_t lower, std::int32_t upper) {
    if (value < lower) {
        return lower;
    }
    if (value > upper) {
        return upper;
    }
    return value;
}

template <std::size_t N>
using Ints = std::array<std::int32_t, N>;

// Colours are nearly always in range already, and one unsigned comparison finds them.
Uint8 channel(std::int32_t value) {
    if (static_cast<std::uint32_t>(value) <= 255u) [[likely]] {
        return static_cast<Uint8>(value);
    }
    return static_cast<Uint8>(clamp(value, 0, 255));
}

float at(std::int32_t value) {
    return static_cast<float>(value);
}

// The draw colour of a shape. The shape sets it on the renderer itself, right before its
// drawing calls, so that whatever it works out from its arguments is done before the
// first SDL call and need not be kept across it.
struct Colour {
    Uint8 r, g, b;
    void set() const { SDL_SetRenderDrawColor(renderer, r, g, b, 255); }
};

// The sequence every shape function follows: guard, argument checks, read the N integer
// arguments (the last three are red, green and blue), refusal, draw (the colour first,
// then the shape), result 0. A refused shape leaves the draw colour as it was. While no
// frame can be shown nothing is drawn: SDL would keep every shape queued for a present
// that does not come.
template <std::size_t N, typename Accepts, typename Draw>
TarvelValue draw_shape(Guarded function, const TarvelValue* args, int arg_count, Accepts accepts, Draw draw) {
    if (!display_open(function)) {
        return int_result(-1);
    }
    if (!arguments_ok(args, arg_count, int_kinds<N>)) {
        return failure_result();
    }
    Ints<N> v;
    for (std::size_t i = 0; i < N; ++i) {
        v[i] = args[i].data.int_val;
    }
    if (!accepts(v)) {
        return int_result(-1);
    }
    if (frames_hidden()) [[unlikely]] {
        return int_result(0);
    }
    draw(v, Colour{channel(v[N - 3]), channel(v[N - 2]), channel(v[N - 1])});
    frame_drawn = true;
    return int_result(0);
}

bool positive_size(const Ints<7>& v) {
    return v[2] > 0 && v[3] > 0;
}

// Hands a line to SDL as it stands, each coordinate converted to float.
void line_to_sdl(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    SDL_RenderLine(renderer, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                   static_cast<float>(y2));
}

void rect_to_sdl(bool filled, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    const SDL_FRect rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    if (filled) {
        SDL_RenderFillRect(renderer, &rect);
    } else {
        SDL_RenderRect(renderer, &rect);
    }
}

// Shapes that are not well within the window's reach go to SDL as far_geometry cuts them,
// or not at all where nothing of them can show; either way the call has set the draw
// colour first and gives 0, like every accepted drawing call. Everything comes in
// registers, so that the caller keeps nothing in memory for these paths.
[[gnu::noinline]] void draw_line_beyond(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Uint8 r,
                                        Uint8 g, Uint8 b) {
    Colour{r, g, b}.set();
    if (const auto line = line_in_reach(x1, y1, x2, y2, width, height)) {
        line_to_sdl(line->x1, line->y1, line->x2, line->y2);
    }
}

[[gnu::noinline]] void draw_outline_beyond(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Uint8 r,
                                           Uint8 g, Uint8 b) {
    Colour{r, g, b}.set();
    if (const auto outline = outline_in_reach(x, y, w, h, width, height)) {
        rect_to_sdl(false, outline->x, outline->y, outline->w, outline->h);
    }
}

[[gnu::noinline]] void draw_fill_cut_to_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                               Uint8 r, Uint8 g, Uint8 b) {
    Colour{r, g, b}.set();
    if (const auto fill = fill_in_window(x, y, w, h, width, height)) {
        rect_to_sdl(true, fill->x, fill->y, fill->w, fill->h);
    }
}

[[gnu::always_inline]] inline void draw_line(const Ints<7>& v, const Colour& colour) {
    if (well_within(v[0], v[1], v[2], v[3])) [[likely]] {
        colour.set();
        line_to_sdl(v[0], v[1], v[2], v[3]);
        return;
    }
    draw_line_beyond(v[0], v[1], v[2], v[3], colour.r, colour.g, colour.b);
}

// Inlined into each of the two functions, so that each makes its one SDL call straight
// after the check.
template <bool filled>
[[gnu::always_inline]] inline void draw_rect(const Ints<7>& v, const Colour& colour) {
    if constexpr (filled) {
        if (fill_within_window(v[0], v[1], v[2], v[3], width, height)) [[likely]] {
            colour.set();
            rect_to_sdl(true, v[0], v[1], v[2], v[3]);
            return;
        }
        draw_fill_cut_to_window(v[0], v[1], v[2], v[3], colour.r, colour.g, colour.b);
    } else {
        if (rect_well_within(v[0], v[1], v[2], v[3])) [[likely]] {
            colour.set();
            rect_to_sdl(false, v[0], v[1], v[2], v[3]);
            return;
        }
        draw_outline_beyond(v[0], v[1], v[2], v[3], colour.r, colour.g, colour.b);
    }
}

// SDL keeps every queued point until the frame is presented, at about 88 bytes each (a
// render command and its vertex), and keeps the memory of its longest queue for good. A
// disc of more visible cells than this has SDL hand its queue to the renderer before each
// further run of as many points, so that one call queues at most this many whatever the
// window and the radius: 2.5 MiB of SDL's heap. On OpenGL each run then waits until GL
// has drawn the one before (hand_over_run; on a pbuffer only for a disc too big for one
// scene of llvmpipe's binning), or llvmpipe would bin the next runs while its threads draw
// the first; it holds the scenes of two runs at most, one binned while the other is drawn.
// Measured the way a script meets it, as the growth of the peak resident size over
// drawCircle 1024 1024 2000 and its present, on a 2048x2048 offscreen display just opened
// that has presented two cleared frames: 2.2 MiB with the software renderer (26.9 with
// runs of 327,680 points); 11 to 24 MiB with OpenGL on llvmpipe, 19.6 without its threads
// (136 to 164 MiB with its threads and those runs unpaced). Runs of 65,536 points held
// 35.7 MiB that way, and waiting before each run was binned instead held 27 MiB but made
// the frame twice as long. A disc of at most this many cells, which takes in every disc in
// a window of up to 256x128, makes exactly the calls it always made.
constexpr std::int64_t kPointsPerFlush = std::int64_t{1} << 15;  // 32,768

// Plots every cell of the disc that lies inside the window, top row first and each row
// left to right. Cells outside the window cannot show, so the scan skips them: the cost is
// bounded by the window whatever the radius. 64-bit arithmetic keeps every radius and
// every centre free of overflow. The handovers change when the renderer draws the points,
// not which pixels it draws. The present hands over the last run.
void plot_disc(std::int64_t cx, std::int64_t cy, std::int64_t radius) {
    const std::int64_t radius_squared = radius * radius;
    const std::int64_t top = std::max<std::int64_t>(cy - radius, 0);
    const std::int64_t bottom = std::min<std::int64_t>(cy + radius, std::int64_t{height} - 1);
    const std::int64_t left = std::max<std::int64_t>(cx - radius, 0);
    const std::int64_t right = std::min<std::int64_t>(cx + radius, std::int64_t{width} - 1);
    const std::int64_t scanned_cells = (bottom - top + 1) * (right - left + 1);
    std::int64_t queued = 0;
    for (std::int64_t y = top; y <= bottom; ++y) {
        const std::int64_t dy = y - cy;
        for (std::int64_t x = left; x <= right; ++x) {
            const std::int64_t dx = x - cx;
            if (dx * dx + dy * dy <= radius_squared) {
                if (queued == kPointsPerFlush) [[unlikely]] {
                    // Handing a run to GL may be how a lost display is found, too late (see
                    // display_lost_now); the rest of the disc could never show anyway.
                    if (display_lost_now()) {
                        return;
                    }
                    hand_over_run(scanned_cells);
                    queued = 0;
                }
                SDL_RenderPoint(renderer, static_cast<float>(x), static_cast<float>(y));
                ++queued;
            }
        }
    }
}

}  // namespace

TarvelValue clearRenderer(TarvelValue* args, int arg_count) {
    if (!display_open(Guarded::clearRenderer)) {
        return int_result(-1);
    }
    // Exactly three arguments give the colour; any other count clears to opaque black.
    const bool coloured = arg_count == 3;
    if (coloured && !arguments_ok(args, arg_count, int_kinds<3>)) {
        return failure_result();
    }
    if (frames_hidden()) [[unlikely]] {
        return int_result(0);
    }
    if (coloured) {
        clear_canvas(channel(args[0].data.int_val), channel(args[1].data.int_val), channel(args[2].data.int_val));
    } else {
        clear_canvas(0, 0, 0);
    }
    frame_drawn = true;
    return int_result(0);
}

TarvelValue renderFrame(TarvelValue*, int) {
    if (!display_open(Guarded::renderFrame)) {
        return int_result(-1);
    }
    // Presenting sends the frame to the display server. On a broken X connection libX11
    // keeps every request in its buffer, and once that is full it hands back null
    // requests that it then writes to (SIGSEGV after some 300 frames of 64x48), and the
    // first GL drawing after the server went may be where libX11 finds that out, too late
    // (see display_lost_now); a present reads the compositor's events too (see
    // compositor_lost_now); into a window past the renderer's limit, Mesa's llvmpipe
    // writes past its frame.
    if (frames_hidden() || display_lost_now() || compositor_lost_now()) [[unlikely]] {
        return int_result(0);
    }
    prepare_present();
    SDL_RenderPresent(renderer);
    if (frame_drawn) {
        pace_present();
        frame_drawn = false;
    }
    return int_result(0);
}

TarvelValue setPixel(TarvelValue* args, int arg_count) {
    return draw_shape<5>(
        Guarded::setPixel, args, arg_count,
        [](const Ints<5>& v) { return v[0] >= 0 && v[0] < width && v[1] >= 0 && v[1] < height; },
        [](const Ints<5>& v, const Colour& colour) {
            const float x = at(v[0]);
            const float y = at(v[1]);
            colour.set();
            SDL_RenderPoint(renderer, x, y);
        });
}

TarvelValue drawLine(TarvelValue* args, int arg_count) {
    return draw_shape<7>(
        Guarded::drawLine, args, arg_count, [](const Ints<7>&) { return true; },
        [](const Ints<7>& v, const Colour& colour) { draw_line(v, colour); });
}

TarvelValue drawRect(TarvelValue* args, int arg_count) {
    return draw_shape<7>(Guarded::drawRect, args, arg_count, positive_size,
                         [](const Ints<7>& v, const Colour& colour) { draw_rect<true>(v, colour); });
}

TarvelValue drawRectOutline(TarvelValue* args, int arg_count) {
    return draw_shape<7>(Guarded::drawRectOutline, args, arg_count, positive_size,
                         [](const Ints<7>& v, const Colour& colour) { draw_rect<false>(v, colour); });
}

TarvelValue drawCircle(TarvelValue* args, int arg_count) {
    return draw_shape<6>(
        Guarded::drawCircle, args, arg_count, [](const Ints<6>& v) { return v[2] > 0; },
        [](const Ints<6>& v, const Colour& colour) {
            colour.set();
            plot_disc(v[0], v[1], v[2]);
        });
}
