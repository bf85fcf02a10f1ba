// Boxes of pixels on a screen that a test reads back, and where a colour lies on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "demo_support.h"

// Screen colours, 0xRRGGBB. The bars beside a scaled canvas are black, as is a desktop
// without wallpaper.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;

// Pixels from left to right and top to bottom, both included; empty when right < left.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool operator==(const Box&) const = default;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    void take_in(int x, int y) {
        if (right < left) {
            *this = Box{x, y, x, y};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

inline std::string describe_box(const Box& box) {
    if (box.right < box.left) {
        return "nothing";
    }
    return std::to_string(box.width()) + "x" + std::to_string(box.height()) + " at " + std::to_string(box.left) + "," +
           std::to_string(box.top);
}

inline std::uint32_t screen_at(const Image& screen, int x, int y) {
    return screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
}

// The box of every pixel of the screen whose colour `wanted` accepts; empty when there is
// none.
template <typename ColourTest>
Box box_where(const Image& screen, ColourTest wanted) {
    Box box;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (wanted(screen_at(screen, x, y))) {
                box.take_in(x, y);
            }
        }
    }
    return box;
}
