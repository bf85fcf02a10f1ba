#include "far_geometry.h"

#include <algorithm>
#include <utility>

namespace {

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

Box far_box(std::int64_t window_width, std::int64_t window_height) {
    return Box{-window_width, -window_height, 2 * window_width - 1, 2 * window_height - 1};
}

std::int64_t clamp64(std::int64_t value, std::int64_t lower, std::int64_t upper) {
    return std::min(std::max(value, lower), upper);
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
// finds the part of that path which lies in the window, exactly, and gives its first and
// last pixel as a line in the original direction: SDL then clips nothing, and its own walk
// between two pixels of the path stays within a pixel of the ideal one.
std::optional<LineEnds> sloped_line_in_window(std::int64_t a1, std::int64_t b1, std::int64_t a2, std::int64_t b2,
                                              std::int64_t a_size, std::int64_t b_size, bool x_major) {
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
        return std::nullopt;
    }
    // moved(t) reaches m near t = (m - 1/2) da / climb.
    const double per_pixel = static_cast<double>(da) / static_cast<double>(climb);
    const std::int64_t t_first =
        first_reaching(lo, hi, fewest, (static_cast<double>(fewest) - 0.5) * per_pixel, moved);
    const std::int64_t t_last =
        first_reaching(lo, hi, most + 1, (static_cast<double>(most) + 0.5) * per_pixel, moved) - 1;
    if (t_first > t_last) {
        return std::nullopt;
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
        return LineEnds{start_a, start_b, end_a, end_b};
    }
    return LineEnds{start_b, start_a, end_b, end_a};
}

std::optional<LineEnds> far_line_in_reach(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                                          std::int64_t window_width, std::int64_t window_height) {
    const Box box = far_box(window_width, window_height);
    if (y1 == y2) {
        if (y1 < box.top || y1 > box.bottom || std::max(x1, x2) < box.left || std::min(x1, x2) > box.right) {
            return std::nullopt;
        }
        return LineEnds{clamp64(x1, box.left, box.right), y1, clamp64(x2, box.left, box.right), y2};
    }
    if (x1 == x2) {
        if (x1 < box.left || x1 > box.right || std::max(y1, y2) < box.top || std::min(y1, y2) > box.bottom) {
            return std::nullopt;
        }
        return LineEnds{x1, clamp64(y1, box.top, box.bottom), x2, clamp64(y2, box.top, box.bottom)};
    }
    if ((x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2)) {
        return sloped_line_in_window(x1, y1, x2, y2, window_width, window_height, true);
    }
    return sloped_line_in_window(y1, x1, y2, x2, window_height, window_width, false);
}

}  // namespace

// Ends within 2^23 of 0 differ by less than 2^24; the others are checked one by one.
std::optional<LineEnds> line_in_reach(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                      std::int32_t window_width, std::int32_t window_height) {
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    if (exact(x1) && exact(y1) && exact(x2) && exact(y2) && exact_difference(dx) && exact_difference(dy)) {
        return LineEnds{x1, y1, x2, y2};
    }
    return far_line_in_reach(x1, y1, x2, y2, window_width, window_height);
}

// A corner within 2^23 of 0 and sides shorter than 2^23 keep x + w and y + h below 2^24;
// the others are checked one by one. Otherwise the sides run through x, x + w - 1, y and
// y + h - 1, which the cut keeps where they lie in the box and otherwise moves to the
// box's edge, outside the window.
std::optional<PixelRect> outline_in_reach(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                          std::int32_t window_width, std::int32_t window_height) {
    if (exact(x) && exact(y) && w <= kExactRange && h <= kExactRange && std::int64_t{x} + w <= kExactRange &&
        std::int64_t{y} + h <= kExactRange) {
        return PixelRect{x, y, w, h};
    }
    const Box box = far_box(window_width, window_height);
    const std::int64_t left = std::max<std::int64_t>(x, box.left);
    const std::int64_t top = std::max<std::int64_t>(y, box.top);
    const std::int64_t right = std::min(std::int64_t{x} + w - 1, box.right);
    const std::int64_t bottom = std::min(std::int64_t{y} + h - 1, box.bottom);
    if (left > right || top > bottom) {
        return std::nullopt;
    }
    return PixelRect{left, top, right - left + 1, bottom - top + 1};
}

std::optional<PixelRect> fill_in_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                        std::int32_t window_width, std::int32_t window_height) {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + w, window_width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + h, window_height);
    if (left >= right || top >= bottom) {
        return std::nullopt;
    }
    return PixelRect{left, top, right - left, bottom - top};
}
