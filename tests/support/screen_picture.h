// What the X server's screen shows of a window whose canvas the library scales: where the
// canvas and its shapes lie, worked out from the window's area and the canvas's size, and
// read back from the screen.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "demo_support.h"
#include "screen_box.h"

// The scene's colours, 0xRRGGBB: the background and the ink drawn on it.
constexpr std::uint32_t kBackground = 0x000060;
constexpr std::uint32_t kInk = 0xC82828;

// Each edge within a pixel: the scaled edges of the canvas and its shapes fall on fractions
// of a pixel, which the rasteriser rounds one way or the other.
inline bool near(const Box& a, const Box& b) {
    return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 && std::abs(a.right - b.right) <= 1 &&
           std::abs(a.bottom - b.bottom) <= 1;
}

// Where a canvas of w x h shows in the window: scaled by the smaller of the two ratios of
// window to canvas sides, whole, and centred along the other axis.
inline Box letterboxed(std::int64_t w, std::int64_t h, const Box& window) {
    const std::int64_t window_w = window.width();
    const std::int64_t window_h = window.height();
    std::int64_t shown_w = window_w;
    std::int64_t shown_h = window_h;
    if (window_w * h <= window_h * w) {
        shown_h = h * window_w / w;
    } else {
        shown_w = w * window_h / h;
    }
    const int left = window.left + static_cast<int>((window_w - shown_w) / 2);
    const int top = window.top + static_cast<int>((window_h - shown_h) / 2);
    return Box{left, top, left + static_cast<int>(shown_w) - 1, top + static_cast<int>(shown_h) - 1};
}

// The part of `canvas` (on the screen) that shows canvas columns from 0 to w - 1 and rows
// from 0 to h - 1 of a canvas of canvas_w x canvas_h.
inline Box scaled_part(const Box& canvas, std::int64_t canvas_w, std::int64_t canvas_h, std::int64_t w, std::int64_t h) {
    return Box{canvas.left, canvas.top, canvas.left + static_cast<int>(w * canvas.width() / canvas_w) - 1,
               canvas.top + static_cast<int>(h * canvas.height() / canvas_h) - 1};
}

// What the screen shows within the window: the box of every pixel that is not black, the
// box of the ink, and how many pixels have none of the three colours.
struct Picture {
    Box lit;
    Box ink;
    std::size_t foreign = 0;
};

inline Picture look(const Image& screen, const Box& window) {
    Picture picture;
    for (int y = std::max(window.top, 0); y <= std::min(window.bottom, screen.height - 1); ++y) {
        for (int x = std::max(window.left, 0); x <= std::min(window.right, screen.width - 1); ++x) {
            const std::uint32_t colour = screen_at(screen, x, y);
            if (colour != kBlack) {
                picture.lit.take_in(x, y);
            }
            if (colour == kInk) {
                picture.ink.take_in(x, y);
            }
            picture.foreign += colour != kBlack && colour != kBackground && colour != kInk;
        }
    }
    return picture;
}

// Shows the scene with show(), a frame of the w x h canvas with its top left quarter,
// rounded up, in ink on the background, until the screen that read_screen() gives (such as
// read_x_screen of an Xvfb's state) shows it letterboxed in the window, or until the
// deadline: "as expected", or what it shows.
template <typename ReadScreen, typename Show>
std::string wait_for_scene(ReadScreen read_screen, const Box& window, int w, int h,
                           std::chrono::steady_clock::time_point deadline, Show show) {
    const Box canvas = letterboxed(w, h, window);
    const Box ink = scaled_part(canvas, w, h, (w + 1) / 2, (h + 1) / 2);
    const auto as_expected = [&](const Picture& seen) {
        return near(seen.lit, canvas) && near(seen.ink, ink) && seen.foreign == 0;
    };
    Picture seen;
    while (true) {
        show();
        seen = look(read_screen(), window);
        if (as_expected(seen) || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (as_expected(seen)) {
        return "as expected";
    }
    return "canvas " + describe_box(seen.lit) + ", ink " + describe_box(seen.ink) + ", " +
           std::to_string(seen.foreign) + " pixels of other colours; expected canvas " + describe_box(canvas) +
           ", ink " + describe_box(ink);
}
