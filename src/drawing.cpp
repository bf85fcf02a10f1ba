#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "canvas.h"
#include "display.h"
#include "present_pacing.h"
#include "script_functions.h"
#include "values.h"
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

// --- Geometry far past the window ---
//
// SDL takes coordinates as floats, which hold every integer up to 2^24 exactly, works out
// the ends of an outline's sides in float, and clips lines in 32-bit int. Within that
// range it draws what it is given, and drelm hands lines and outlines over unchanged
// (fills that reach past the window are cut to it, below). Beyond it
// SDL goes wrong: the difference of two line ends overflows, a float of 2147483647 turns
// back into INT_MIN and its line clipping then never ends, and sides and fills far past
// the window come out short. There the shape is first brought in, in 64-bit integers:
// outlines and axis-parallel lines to the box that reaches one window width and height
// beyond each edge of the window, so that whatever edge or end the cut makes lies outside
// the window; a sloped line to the pixels of its ideal path that lie in the window, since
// SDL's own clipping of a sloped line at the window's edge rounds each cut towards one
// end and strays up to two pixels from the ideal path. A shape that misses that box or
// the window altogether is not handed to SDL at all. Either way the call has set the draw
// colour and gives 0, like every accepted drawing call.

constexpr std::int64_t kExactRange = std::int64_t{1} << 24;

// -2^24 <= value <= 2^24.
bool exact(std::int64_t value) {
    return static_cast<std::uint64_t>(value + kExactRange) <= static_cast<std::uint64_t>(2 * kExactRange);
}

// -2^24 < difference < 2^24: SDL turns the length of an axis-parallel line, one more than
// the difference of its ends, into a float.
bool exact_difference(std::int64_t difference) {
    return static_cast<std::uint64_t>(difference + kExactRange - 1) <= static_cast<std::uint64_t>(2 * kExactRange - 2);
}

// The box that the cut keeps, one window size beyond each edge: -width to 2 width - 1
// across and -height to 2 height - 1 down, inclusive. Windows are far smaller than 2^23
// pixels across, so the box itself lies within the exact range.
struct Box {
    std::int64_t left, top, right, bottom;
};

Box far_box() {
    const std::int64_t w = width;
    const std::int64_t h = height;
    return Box{-w, -h, 2 * w - 1, 2 * h - 1};
}

std::int64_t clamp64(std::int64_t value, std::int64_t lower, std::int64_t upper) {
    return std::min(std::max(value, lower), upper);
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

// The first t from lo to hi at which the nondecreasing reached(t) is at least target,
// or hi + 1 if there is none. The search starts from an estimate, which only decides how
// many steps it takes: the answer comes from reached itself.
template <typename Reached>
std::int64_t first_reaching(std::int64_t lo, std::int64_t hi, std::int64_t target, double estimate,
                            Reached reached) {
    auto t = static_cast<std::int64_t>(
        std::clamp(estimate, static_cast<double>(lo), static_cast<double>(hi) + 1.0));
    while (t > lo && reached(t - 1) >= target) {
        --t;
    }
    while (t <= hi && reached(t) < target) {
        ++t;
    }
    return t;
}

// A sloped line, in the coordinates of its major axis a (the one along which it runs
// farther) and its minor axis b. Its ideal path lights, for each whole a from a1 to a2,
// the pixel at b = round(b1 + db (a - a1) / da), halves rounded towards larger b. This
// finds the part of that path which lies in the window, exactly, and hands its first and
// last pixel to SDL as a line in the original direction: SDL then clips nothing, and its
// own walk between two pixels of the path stays within a pixel of the ideal one.
void draw_far_sloped_line(std::int64_t a1, std::int64_t b1, std::int64_t a2, std::int64_t b2, std::int64_t a_size,
                          std::int64_t b_size, bool x_major) {
    const bool forward = a1 < a2;
    if (!forward) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const auto da = static_cast<std::uint64_t>(a2 - a1);  // 1 to 2^32 - 1
    const bool rising = b2 > b1;                           // b grows with a
    const auto climb = static_cast<std::uint64_t>(rising ? b2 - b1 : b1 - b2);  // 1 to da
    // The whole pixels that the path has moved along b after t steps along a, t from 0
    // to da: climb t / da rounded, halves towards larger b. climb t stays below 2^64.
    const auto moved = [&](std::int64_t t) {
        const std::uint64_t along = climb * static_cast<std::uint64_t>(t);
        const std::uint64_t whole = along / da;
        const std::uint64_t rest = along % da;
        return static_cast<std::int64_t>(whole + (rising ? 2 * rest >= da : 2 * rest > da));
    };
    // The pixel at t is b1 + moved(t) or b1 - moved(t); in the window for moved(t) from
    // fewest to most.
    const std::int64_t fewest = rising ? -b1 : b1 - (b_size - 1);
    const std::int64_t most = rising ? b_size - 1 - b1 : b1;
    const std::int64_t lo = std::max<std::int64_t>(a1, 0) - a1;
    const std::int64_t hi = std::min<std::int64_t>(a2, a_size - 1) - a1;
    if (lo > hi) {
        return;
    }
    // moved(t) reaches m near t = (m - 1/2) da / climb.
    const double per_pixel = static_cast<double>(da) / static_cast<double>(climb);
    const std::int64_t t_first =
        first_reaching(lo, hi, fewest, (static_cast<double>(fewest) - 0.5) * per_pixel, moved);
    const std::int64_t t_last =
        first_reaching(lo, hi, most + 1, (static_cast<double>(most) + 0.5) * per_pixel, moved) - 1;
    if (t_first > t_last) {
        return;
    }
    const auto pixel = [&](std::int64_t t) { return rising ? b1 + moved(t) : b1 - moved(t); };
    std::int64_t start_a = a1 + t_first;
    std::int64_t start_b = pixel(t_first);
    std::int64_t end_a = a1 + t_last;
    std::int64_t end_b = pixel(t_last);
    if (!forward) {
        std::swap(start_a, end_a);
        std::swap(start_b, end_b);
    }
    if (x_major) {
        line_to_sdl(start_a, start_b, end_a, end_b);
    } else {
        line_to_sdl(start_b, start_a, end_b, end_a);
    }
}

// Sets the colour first, as every drawing path does, whether or not anything of the line
// then reaches SDL.
[[gnu::noinline]] void draw_far_line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                                     Colour colour) {
    colour.set();
    const Box box = far_box();
    if (y1 == y2) {
        if (y1 < box.top || y1 > box.bottom || std::max(x1, x2) < box.left || std::min(x1, x2) > box.right) {
            return;
        }
        line_to_sdl(clamp64(x1, box.left, box.right), y1, clamp64(x2, box.left, box.right), y2);
    } else if (x1 == x2) {
        if (x1 < box.left || x1 > box.right || std::max(y1, y2) < box.top || std::min(y1, y2) > box.bottom) {
            return;
        }
        line_to_sdl(x1, clamp64(y1, box.top, box.bottom), x2, clamp64(y2, box.top, box.bottom));
    } else if ((x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2)) {
        draw_far_sloped_line(x1, y1, x2, y2, width, height, true);
    } else {
        draw_far_sloped_line(y1, x1, y2, x2, height, width, false);
    }
}

// Nearly every shape lies well within the exact range, and one comparison finds it:
// true when each value plus 2^23 has no bit from 2^24 up, that is when each lies in
// -2^23 to 2^23 - 1.
constexpr std::uint32_t kHalfRange = std::uint32_t{1} << 23;

bool well_within(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return ((a + kHalfRange) | (b + kHalfRange) | (c + kHalfRange) | (d + kHalfRange)) < 2 * kHalfRange;
}

// The same for a rectangle: x and y in -2^23 to 2^23 - 1, and w and h below 2^23.
bool rect_well_within(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    return ((x + kHalfRange) | (y + kHalfRange) | (w << 1) | (h << 1)) < 2 * kHalfRange;
}

// Ends within 2^23 of 0 differ by less than 2^24; the others are checked one by one.
// Everything comes in registers, so that the caller keeps nothing in memory for this path.
[[gnu::noinline]] void draw_line_beyond(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Uint8 r,
                                        Uint8 g, Uint8 b) {
    const Colour colour{r, g, b};
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    if (exact(x1) && exact(y1) && exact(x2) && exact(y2) && exact_difference(dx) && exact_difference(dy)) {
        colour.set();
        line_to_sdl(x1, y1, x2, y2);
        return;
    }
    draw_far_line(x1, y1, x2, y2, colour);
}

[[gnu::always_inline]] inline void draw_line(const Ints<7>& v, const Colour& colour) {
    if (well_within(v[0], v[1], v[2], v[3])) [[likely]] {
        colour.set();
        line_to_sdl(v[0], v[1], v[2], v[3]);
        return;
    }
    draw_line_beyond(v[0], v[1], v[2], v[3], colour.r, colour.g, colour.b);
}

// An outline's sides run through x, x + w - 1, y and y + h - 1, which the cut keeps where
// they lie in the box and otherwise moves to the box's edge, outside the window. The
// colour is set first, whether or not anything of the outline then reaches SDL.
[[gnu::noinline]] void draw_far_outline(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                                        Colour colour) {
    colour.set();
    const Box box = far_box();
    const std::int64_t left = std::max(x, box.left);
    const std::int64_t top = std::max(y, box.top);
    const std::int64_t right = std::min(x + w - 1, box.right);
    const std::int64_t bottom = std::min(y + h - 1, box.bottom);
    if (left > right || top > bottom) {
        return;
    }
    rect_to_sdl(false, left, top, right - left + 1, bottom - top + 1);
}

// w and h are positive. A corner within 2^23 of 0 and sides shorter than 2^23 keep
// x + w and y + h below 2^24; the others are checked one by one.
[[gnu::noinline]] void draw_outline_beyond(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Uint8 r,
                                           Uint8 g, Uint8 b) {
    const Colour colour{r, g, b};
    if (exact(x) && exact(y) && w <= kExactRange && h <= kExactRange && std::int64_t{x} + w <= kExactRange &&
        std::int64_t{y} + h <= kExactRange) {
        colour.set();
        rect_to_sdl(false, x, y, w, h);
        return;
    }
    draw_far_outline(x, y, w, h, colour);
}

// A fill covers x to x + w - 1; SDL works with x and x + w. One that reaches past the
// window is cut to the window, the same pixels for integer rectangles: Mesa's rasteriser
// can lose a quad far larger than its viewport, even within the exact range
// (drawRect -8388608 0 16777216 1 on a 1x1 window drew nothing). The colour is set first,
// whether or not anything of the fill then reaches SDL.
[[gnu::noinline]] void draw_fill_cut_to_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                               Uint8 r, Uint8 g, Uint8 b) {
    Colour{r, g, b}.set();
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + w, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + h, height);
    if (left >= right || top >= bottom) {
        return;
    }
    rect_to_sdl(true, left, top, right - left, bottom - top);
}

// w and h are positive, so both sums stay within 64 bits.
bool fill_within_window(const Ints<7>& v) {
    return v[0] >= 0 && v[1] >= 0 && std::int64_t{v[0]} + v[2] <= width && std::int64_t{v[1]} + v[3] <= height;
}

// Inlined into each of the two functions, so that each makes its one SDL call straight
// after the check.
template <bool filled>
[[gnu::always_inline]] inline void draw_rect(const Ints<7>& v, const Colour& colour) {
    if constexpr (filled) {
        if (fill_within_window(v)) [[likely]] {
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
// has drawn the one before (hand_over_run), or Mesa's llvmpipe would bin the next runs
// while its threads draw the first; it holds the scenes of two runs at most, one binned
// while the other is drawn. Measured the way a script meets it, as the growth of the peak
// resident size over drawCircle 1024 1024 2000 and its present, on a 2048x2048 offscreen
// display just opened that has presented two cleared frames: 2.2 MiB with the software
// renderer (26.9 with runs of 327,680 points); 23.8 MiB with OpenGL on llvmpipe, 19.6
// without its threads (136 to 164 MiB with its threads and those runs unpaced). Runs of
// 65,536 points held 35.7 MiB that way, and waiting before each run was binned instead
// held 27 MiB but made the frame twice as long. A disc of at most this many cells, which
// takes in every disc in a window of up to 256x128, makes exactly the calls it always
// made.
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
    std::int64_t queued = 0;
    for (std::int64_t y = top; y <= bottom; ++y) {
        const std::int64_t dy = y - cy;
        for (std::int64_t x = left; x <= right; ++x) {
            const std::int64_t dx = x - cx;
            if (dx * dx + dy * dy <= radius_squared) {
                if (queued == kPointsPerFlush) [[unlikely]] {
                    hand_over_run();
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
    // requests that it then writes to (SIGSEGV after some 300 frames of 64x48); into a
    // window past the renderer's limit, Mesa's llvmpipe writes past its frame.
    if (frames_hidden()) [[unlikely]] {
        return int_result(0);
    }
    prepare_present();
    SDL_RenderPresent(renderer);
    if (frame_drawn) {
        keep_one_present_in_flight();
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
