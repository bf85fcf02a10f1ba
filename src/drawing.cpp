#include <algorithm>
#include <array>
#include <cstdint>

#include "display.h"
#include "script_functions.h"
#include "values.h"

namespace {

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

// The sequence every shape function follows: guard, argument checks, read the N integer
// arguments (the last three are red, green and blue), refusal, colour, draw, result 0.
// A refused shape leaves the draw colour as it was.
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
    SDL_SetRenderDrawColor(renderer, channel(v[N - 3]), channel(v[N - 2]), channel(v[N - 1]), 255);
    draw(v);
    return int_result(0);
}

bool positive_size(const Ints<7>& v) {
    return v[2] > 0 && v[3] > 0;
}

SDL_FRect rectangle(const Ints<7>& v) {
    return SDL_FRect{at(v[0]), at(v[1]), at(v[2]), at(v[3])};
}

// Plots every cell of the disc that lies inside the window, top row first and each row
// left to right. Cells outside the window cannot show, so the scan skips them: the cost is
// bounded by the window whatever the radius. 64-bit arithmetic keeps every radius and
// every centre free of overflow.
void plot_disc(std::int64_t cx, std::int64_t cy, std::int64_t radius) {
    const std::int64_t radius_squared = radius * radius;
    const std::int64_t top = std::max<std::int64_t>(cy - radius, 0);
    const std::int64_t bottom = std::min<std::int64_t>(cy + radius, std::int64_t{height} - 1);
    const std::int64_t left = std::max<std::int64_t>(cx - radius, 0);
    const std::int64_t right = std::min<std::int64_t>(cx + radius, std::int64_t{width} - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        const std::int64_t dy = y - cy;
        for (std::int64_t x = left; x <= right; ++x) {
            const std::int64_t dx = x - cx;
            if (dx * dx + dy * dy <= radius_squared) {
                SDL_RenderPoint(renderer, static_cast<float>(x), static_cast<float>(y));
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
    if (arg_count == 3) {
        if (!arguments_ok(args, arg_count, int_kinds<3>)) {
            return failure_result();
        }
        SDL_SetRenderDrawColor(renderer, channel(args[0].data.int_val), channel(args[1].data.int_val),
                               channel(args[2].data.int_val), 255);
    } else {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    }
    SDL_RenderClear(renderer);
    return int_result(0);
}

TarvelValue renderFrame(TarvelValue*, int) {
    if (!display_open(Guarded::renderFrame)) {
        return int_result(-1);
    }
    SDL_RenderPresent(renderer);
    return int_result(0);
}

TarvelValue setPixel(TarvelValue* args, int arg_count) {
    return draw_shape<5>(
        Guarded::setPixel, args, arg_count,
        [](const Ints<5>& v) { return v[0] >= 0 && v[0] < width && v[1] >= 0 && v[1] < height; },
        [](const Ints<5>& v) { SDL_RenderPoint(renderer, at(v[0]), at(v[1])); });
}

TarvelValue drawLine(TarvelValue* args, int arg_count) {
    return draw_shape<7>(
        Guarded::drawLine, args, arg_count, [](const Ints<7>&) { return true; },
        [](const Ints<7>& v) { SDL_RenderLine(renderer, at(v[0]), at(v[1]), at(v[2]), at(v[3])); });
}

TarvelValue drawRect(TarvelValue* args, int arg_count) {
    return draw_shape<7>(Guarded::drawRect, args, arg_count, positive_size, [](const Ints<7>& v) {
        const SDL_FRect rect = rectangle(v);
        SDL_RenderFillRect(renderer, &rect);
    });
}

TarvelValue drawRectOutline(TarvelValue* args, int arg_count) {
    return draw_shape<7>(Guarded::drawRectOutline, args, arg_count, positive_size, [](const Ints<7>& v) {
        const SDL_FRect rect = rectangle(v);
        SDL_RenderRect(renderer, &rect);
    });
}

TarvelValue drawCircle(TarvelValue* args, int arg_count) {
    return draw_shape<6>(
        Guarded::drawCircle, args, arg_count, [](const Ints<6>& v) { return v[2] > 0; },
        [](const Ints<6>& v) { plot_disc(v[0], v[1], v[2]); });
}
