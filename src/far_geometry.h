// Lines, outlines and fills far past the window, cut to what SDL draws exactly.
//
// SDL takes coordinates as floats, which hold every integer up to 2^24 exactly, works out
// the ends of an outline's sides in float, and clips lines in 32-bit int. Within that
// range it draws what it is given, and drelm hands lines and outlines over unchanged
// (fills that reach past the window are cut to it, below). Beyond it SDL goes wrong: the
// difference of two line ends overflows, a float of 2147483647 turns back into INT_MIN and
// its line clipping then never ends, and sides and fills far past the window come out
// short. There the shape is first brought in, in 64-bit integers: outlines and
// axis-parallel lines to the box that reaches one window width and height beyond each edge
// of the window, so that whatever edge or end the cut makes lies outside the window; a
// sloped line to the pixels of its ideal path that lie in the window, since SDL's own
// clipping of a sloped line at the window's edge rounds each cut towards one end and strays
// up to two pixels from the ideal path. A shape that misses that box or the window
// altogether has nothing to hand to SDL.
//
// The window is window_width x window_height, both positive and far smaller than 2^23.
#pragma once

#include <cstdint>
#include <optional>

struct LineEnds {
    std::int64_t x1, y1, x2, y2;
};

// x, y, w, h of a rectangle in whole pixels; w and h are positive.
struct PixelRect {
    std::int64_t x, y, w, h;
};

// Nearly every shape lies well within the exact range, and one comparison finds it:
// true when each value plus 2^23 has no bit from 2^24 up, that is when each lies in
// -2^23 to 2^23 - 1.
inline constexpr std::uint32_t kHalfExactRange = std::uint32_t{1} << 23;

inline bool well_within(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return ((a + kHalfExactRange) | (b + kHalfExactRange) | (c + kHalfExactRange) | (d + kHalfExactRange)) <
           2 * kHalfExactRange;
}

// The same for a rectangle: x and y in -2^23 to 2^23 - 1, and w and h below 2^23.
inline bool rect_well_within(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    return ((x + kHalfExactRange) | (y + kHalfExactRange) | (w << 1) | (h << 1)) < 2 * kHalfExactRange;
}

// A fill covers x to x + w - 1. w and h are positive, so both sums stay within 64 bits.
inline bool fill_within_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               std::int32_t window_width, std::int32_t window_height) {
    return x >= 0 && y >= 0 && std::int64_t{x} + w <= window_width && std::int64_t{y} + h <= window_height;
}

// What SDL is given of a line that is not well within: the line itself where SDL draws it
// exactly, otherwise its cut; nothing where none of it can show.
std::optional<LineEnds> line_in_reach(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                      std::int32_t window_width, std::int32_t window_height);

// The same for an outline that is not well within; w and h are positive.
std::optional<PixelRect> outline_in_reach(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                          std::int32_t window_width, std::int32_t window_height);

// The part of a fill that lies in the window, the same pixels for integer rectangles; w
// and h are positive. SDL works with x and x + w, and Mesa's rasteriser can lose a quad far
// larger than its viewport, even within the exact range (drawRect -8388608 0 16777216 1 on a
// 1x1 window drew nothing).
std::optional<PixelRect> fill_in_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                        std::int32_t window_width, std::int32_t window_height);
