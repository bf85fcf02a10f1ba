// Windows on a display whose scale is 2, on the video driver this executable is built for
// (DRELM_TEST_VIDEO_DRIVER):
// - wayland: the desktop shell of a weston whose output has scale 2 (DRELM_HIDPI_SCALE), an
//   output of DRELM_HIDPI_WIDTH x DRELM_HIDPI_HEIGHT points on an X screen of twice as many
//   pixels each way; the shell puts each window where it likes, so the canvas is looked for
//   on the screen. Each canvas pixel must show as a sharp square of 2 x 2 pixels: a window
//   of ordinary pixel density is enlarged by the compositor with filtering;
// - x11: the shared Xvfb, with SDL told that the screen has scale 2
//   (SDL_VIDEO_X11_SCALING_FACTOR). SDL's X11 windows have a pixel for each point there, and
//   the canvas stays exactly as drawn.
// Each case runs in a child process, and the picture is read back from the screen of the X
// server that shows it (under Wayland, the one that the compositor's X11 back end draws
// into), not from the library's renderer.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "demo_support.h"
#include "private_x_server.h"
#include "real_input.h"
#include "screen_box.h"
#include "screen_test.h"
#include "support.h"
#include "x11_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kDriver = DRELM_TEST_VIDEO_DRIVER;
constexpr auto kDeadline = 50s;
constexpr auto kShowLimit = 15s;

// The canvas: red, one white pixel, a checkerboard of single white and blue pixels, and a
// green line one pixel high. Its corners are red, which is how it is found on the screen.
constexpr int kCanvasSide = 100;
constexpr int kPixelX = 10;
constexpr int kPixelY = 10;
constexpr int kBoardLeft = 40;
constexpr int kBoardTop = 60;
constexpr int kBoardSide = 8;
constexpr int kLineY = 20;
constexpr int kLineLeft = 70;
constexpr int kLineRight = 90;

std::uint32_t scene_colour(int x, int y) {
    if (x == kPixelX && y == kPixelY) {
        return kWhite;
    }
    if (x >= kBoardLeft && x < kBoardLeft + kBoardSide && y >= kBoardTop && y < kBoardTop + kBoardSide) {
        return (x + y) % 2 == 0 ? kWhite : kBlue;
    }
    if (y == kLineY && x >= kLineLeft && x <= kLineRight) {
        return kGreen;
    }
    return kRed;
}

// The box of every red pixel on the screen; empty when there is none.
Box red_box(const Image& screen) {
    return box_where(screen, [](std::uint32_t colour) { return colour == kRed; });
}

// How the screen shows the canvas, found by its red corners: "as drawn" when every canvas
// pixel is a square of scale x scale screen pixels of exactly its colour, otherwise where
// it differs.
std::string compare_with_scene(const Image& screen, int scale) {
    const Box found = red_box(screen);
    if (found.width() != kCanvasSide * scale || found.height() != kCanvasSide * scale) {
        return "canvas " + describe_box(found) + " instead of " + std::to_string(kCanvasSide * scale) + " square";
    }
    std::size_t wrong = 0;
    std::string first;
    for (int y = 0; y < found.height(); ++y) {
        for (int x = 0; x < found.width(); ++x) {
            const std::uint32_t seen = screen_at(screen, found.left + x, found.top + y);
            const std::uint32_t drawn = scene_colour(x / scale, y / scale);
            if (seen != drawn && wrong++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text, "; first at %d,%d of canvas pixel %d,%d: %06X instead of %06X", x, y,
                              x / scale, y / scale, static_cast<unsigned>(seen), static_cast<unsigned>(drawn));
                first = text;
            }
        }
    }
    return wrong == 0 ? "as drawn" : std::to_string(wrong) + " pixels differ" + first;
}

// A canvas pixel, and the screen pixel that the pointer is put on to lie over it.
struct Aim {
    SDL_Point pixel;
    SDL_Point at;
};

class HighDensity : public ScreenTest {
protected:
    HighDensity() : ScreenTest(kDriver) {}

    // In the child: opens the canvas, with a line on the window that SDL made for it.
    void open_canvas() {
        park_pointer();
        open_display(kCanvasSide, kCanvasSide, "drelm density");
        // The X server or the compositor draws the pointer into the screen that the picture
        // is read from.
        SDL_HideCursor();
        const bool high = (SDL_GetWindowFlags(library_window()) & SDL_WINDOW_HIGH_PIXEL_DENSITY) != 0;
        std::printf("window of %s pixel density\n", high ? "high" : "ordinary");
    }

    // Puts the pointer on the screen's bottom right pixel, where the window does not open.
    // Over the desktop the compositor draws its own cursor (weston's desktop shell, with a
    // cursor theme installed), and a window that opens under the pointer shows that cursor
    // over its canvas until the pointer moves: after a test that left the pointer on its
    // window, 643 pixels of the next test's canvas were the cursor's.
    void park_pointer() {
        const Image screen = read_x_screen(screen_state_);
        xdotool({"mousemove", std::to_string(screen.width - 1), std::to_string(screen.height - 1)});
    }

    void draw_scene() {
        expect_zero("clearRenderer", ints({255, 0, 0}));
        expect_zero("setPixel", ints({kPixelX, kPixelY, 255, 255, 255}));
        for (int y = kBoardTop; y < kBoardTop + kBoardSide; ++y) {
            for (int x = kBoardLeft; x < kBoardLeft + kBoardSide; ++x) {
                const auto colour = static_cast<std::int32_t>(scene_colour(x, y));
                expect_zero("setPixel", ints({x, y, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF}));
            }
        }
        expect_zero("drawLine", ints({kLineLeft, kLineY, kLineRight, kLineY, 0, 255, 0}));
        expect_zero("renderFrame");
    }

    // In the child: draws the scene until the screen shows it as drawn, or the time is up;
    // one line on what it shows, and true when it is as drawn. The compositor may show the
    // window a few frames late.
    bool report_picture(int scale) {
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        std::string seen;
        while (true) {
            drain();
            draw_scene();
            seen = compare_with_scene(read_x_screen(screen_state_), scale);
            if (seen == "as drawn" || Clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        std::printf("picture %s\n", seen.c_str());
        return seen == "as drawn";
    }

    // In the child: moves the pointer to pixel x, y of the screen, and polls until SDL has it
    // at want_x, want_y in the window. Under Wayland the compositor's pointer moves by the
    // steps of the X pointer from wherever it was, and stops at the output's edges, so it
    // goes to both far corners first; motion that comes before the window is shown is lost,
    // so that is repeated.
    bool point_at(int x, int y, float want_x, float want_y) {
        const Image screen = read_x_screen(screen_state_);
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        while (Clock::now() < deadline) {
            xdotool({"mousemove", "0", "0"});
            xdotool({"mousemove", std::to_string(screen.width - 1), std::to_string(screen.height - 1)});
            xdotool({"mousemove", std::to_string(x), std::to_string(y)});
            if (pointer_reaches(want_x, want_y, std::min(deadline, Clock::now() + 1s))) {
                return true;
            }
        }
        return false;
    }

    // In the child: getMousePos with the pointer on each aim's screen pixel, in a window
    // whose top left pixel is at `corner` on the screen and whose points are each density x
    // density pixels; one line on what it gave, which ends at the first aim that the
    // pointer does not reach.
    void report_pointer(SDL_Point corner, int density, const std::vector<Aim>& aims) {
        std::string wrong;
        for (const Aim& aim : aims) {
            if (!point_at(aim.at.x, aim.at.y, static_cast<float>(aim.at.x - corner.x) / density,
                          static_cast<float>(aim.at.y - corner.y) / density)) {
                wrong +=
                    " the pointer did not reach " + std::to_string(aim.at.x) + "," + std::to_string(aim.at.y) + ";";
                break;
            }
            wrong += mouse_pos_mismatch(aim.pixel.x, aim.pixel.y);
        }
        std::printf("pointer%s\n", wrong.empty() ? " as expected" : wrong.c_str());
    }

    // report_pointer for a window that the canvas fills, shown at `canvas` on the screen,
    // with the pointer on the pixel where each of a few canvas pixels begins.
    void report_pointer_in_filled_window(const Box& canvas, int density) {
        std::vector<Aim> aims;
        for (const SDL_Point pixel : {SDL_Point{kPixelX, kPixelY}, SDL_Point{kCanvasSide - 1, kCanvasSide - 1},
                                      SDL_Point{0, 0}, SDL_Point{37, 71}}) {
            aims.push_back({pixel, SDL_Point{canvas.left + pixel.x * density, canvas.top + pixel.y * density}});
        }
        report_pointer(SDL_Point{canvas.left, canvas.top}, density, aims);
    }
};

#if DRELM_HIDPI_WAYLAND
constexpr int kScale = DRELM_HIDPI_SCALE;
constexpr int kOutputWidth = DRELM_HIDPI_WIDTH;
constexpr int kOutputHeight = DRELM_HIDPI_HEIGHT;
using WaylandScale2 = HighDensity;

// Each canvas pixel a 2 x 2 square of its colour: without high pixel density the white
// pixel came out as a grey blob of 2 x 2 with a pink halo (weston 10, pixman renderer).
TEST_F(WaylandScale2, ShowsEachCanvasPixelAsASharpSquareAndThePointerInCanvasPixels) {
    const ChildOutcome child = run_in_child(
        [this] {
            open_canvas();
            // The pointer's spots are found from the picture, and its waits for the pointer
            // would together outlast the child's deadline.
            if (!report_picture(kScale)) {
                return;
            }
            // The window has the canvas's size in points, each kScale x kScale pixels, and
            // the canvas fills it.
            report_pointer_in_filled_window(red_box(read_x_screen(screen_state_)), kScale);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of high pixel density\npicture as drawn\npointer as expected\n");
}

// A host that opened the display on X11 before, in the same process: the video driver is
// asked again at this opening, and the window has high pixel density as on a first opening.
// With the driver's name kept from the X11 opening, the window had 100x100 pixels, which the
// compositor enlarged with filtering. The X11 window goes to an X server of the child's own:
// on the one under the compositor, SDL, which finds no window manager there, would give it
// the keyboard focus, and its closing would leave the focus with no window, so that the
// compositor got no more keys.
TEST_F(WaylandScale2, ShowsSharpSquaresAfterAnX11OpeningInTheSameProcess) {
    const ChildOutcome child = run_in_child(
        [this] {
            PrivateXServer x11_server;
            const std::string x11_display = x11_server.start();
            if (x11_display.empty()) {
                std::printf("no Xvfb\n");
                return;
            }
            setenv("SDL_VIDEO_DRIVER", "x11", 1);
            setenv("DISPLAY", x11_display.c_str(), 1);
            open_canvas();
            expect_zero("clearRenderer", ints({255, 0, 0}));
            expect_zero("renderFrame");
            expect_zero("cleanup");
            setenv("SDL_VIDEO_DRIVER", "wayland", 1);
            unsetenv("DISPLAY");
            open_canvas();
            report_picture(kScale);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of ordinary pixel density\nwindow of high pixel density\npicture as drawn\n");
}

// The number of black pixels on row y of the screen right before column x, and from it on.
int black_before(const Image& screen, int x, int y) {
    int count = 0;
    while (x - count - 1 >= 0 && screen_at(screen, x - count - 1, y) == kBlack) {
        ++count;
    }
    return count;
}

int black_from(const Image& screen, int x, int y) {
    int count = 0;
    while (x + count < screen.width && screen_at(screen, x + count, y) == kBlack) {
        ++count;
    }
    return count;
}

// A window made fullscreen is the output's size, 4 by 3: the square canvas fills its height, scaled by a fraction, with a black bar on each side, and
// no colour but the scene's.
struct FittedPicture {
    Box canvas;
    int left_bar = 0;
    int right_bar = 0;
    std::size_t foreign = 0;
};

FittedPicture look_fitted(const Image& screen) {
    FittedPicture seen{red_box(screen)};
    const Box& canvas = seen.canvas;
    const int middle = canvas.top + canvas.height() / 2;
    seen.left_bar = black_before(screen, canvas.left, middle);
    seen.right_bar = black_from(screen, canvas.right + 1, middle);
    for (int y = canvas.top; y <= canvas.bottom; ++y) {
        for (int x = canvas.left; x <= canvas.right; ++x) {
            const std::uint32_t colour = screen_at(screen, x, y);
            seen.foreign += colour != kRed && colour != kWhite && colour != kBlue && colour != kGreen;
        }
    }
    return seen;
}

// Within a pixel: the scaled edges of the canvas fall on fractions of one.
bool fills(const FittedPicture& seen, int canvas_width, int canvas_height, int window_width, int window_height) {
    const int shown_width = canvas_width * window_height / canvas_height;
    const Box& canvas = seen.canvas;
    return std::abs(canvas.width() - shown_width) <= 1 && std::abs(canvas.height() - window_height) <= 1 &&
           std::abs(seen.left_bar + canvas.width() + seen.right_bar - window_width) <= 1 &&
           std::abs(seen.left_bar - seen.right_bar) <= 1 && seen.foreign == 0;
}


// The window that the shell fits to the output when it is made fullscreen (the window is
// not resizable, so the shell does not maximize it): the canvas fills it as on any output,
// and the pointer goes through the window's points and its pixels to canvas pixels.
// SDL 3.2.10 alone shows a window of 640 x 480 points made fullscreen there in 296 x 216
// pixels at the top left, in about half of the runs: such a canvas is left out.
TEST_F(WaylandScale2, FillsAFullscreenWindowAndGivesThePointerInCanvasPixels) {
    const ChildOutcome child = run_in_child(
        [this] {
            open_canvas();
            SDL_SetWindowFullscreen(library_window(), true);
            const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
            int window_width = 0;
            int window_height = 0;
            FittedPicture seen;
            while (true) {
                drain();
                draw_scene();
                SDL_GetWindowSizeInPixels(library_window(), &window_width, &window_height);
                seen = look_fitted(read_x_screen(screen_state_));
                const bool fitted = window_width == kOutputWidth * kScale && window_height == kOutputHeight * kScale;
                if ((fitted && fills(seen, kCanvasSide, kCanvasSide, window_width, window_height)) || Clock::now() >= deadline) {
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            if (window_width != kOutputWidth * kScale || window_height != kOutputHeight * kScale ||
                !fills(seen, kCanvasSide, kCanvasSide, window_width, window_height)) {
                // The pointer's spots are found from the picture.
                std::printf("picture: canvas %s between bars of %d and %d, %zu pixels of other colours, in a window of %dx%d\n",
                            describe_box(seen.canvas).c_str(), seen.left_bar, seen.right_bar, seen.foreign, window_width,
                            window_height);
                return;
            }
            std::printf("picture fills the window\n");
            std::vector<Aim> aims;
            for (const int spot : {0, 13, 50, 99}) {
                // The middle of canvas pixel spot, spot; the compositor gives the pointer in
                // fractions of a point.
                const int x = seen.canvas.left + (2 * spot + 1) * seen.canvas.width() / (2 * kCanvasSide);
                const int y = seen.canvas.top + (2 * spot + 1) * seen.canvas.height() / (2 * kCanvasSide);
                aims.push_back({SDL_Point{spot, spot}, SDL_Point{x, y}});
            }
            // A point is kScale x kScale pixels of the window, whose top left one is here.
            report_pointer(SDL_Point{seen.canvas.left - seen.left_bar, seen.canvas.top}, kScale, aims);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of high pixel density\npicture fills the window\npointer as expected\n");
}

// Made fullscreen and back, the window has the canvas's size in points again, and twice as
// many pixels each way: the canvas is fitted to the window's pixels, and shows each canvas
// pixel as a 2 x 2 square again. Fitted to its size in points, the canvas came back unscaled
// in the top left quarter of its window. The window has no decorations here: on weston 14
// (Debian 13) the frame that libdecor draws around a window that has left fullscreen
// darkened the outer pixels of its left, top and bottom edges in about one run of three.
TEST_F(WaylandScale2, ComesBackFromFullscreenAsSharpSquares) {
    const ChildOutcome child = run_in_child(
        [this] {
            setenv("SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "0", 1);
            open_canvas();
            for (const bool fullscreen : {true, false}) {
                SDL_SetWindowFullscreen(library_window(), fullscreen);
                const int w = fullscreen ? kOutputWidth * kScale : kCanvasSide * kScale;
                const int h = fullscreen ? kOutputHeight * kScale : kCanvasSide * kScale;
                const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
                int window_width = 0;
                int window_height = 0;
                while ((window_width != w || window_height != h) && Clock::now() < deadline) {
                    drain();
                    draw_scene();
                    SDL_GetWindowSizeInPixels(library_window(), &window_width, &window_height);
                }
                std::printf("window %dx%d\n", window_width, window_height);
                if (window_width != w || window_height != h) {
                    return;
                }
            }
            report_picture(kScale);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of high pixel density\nwindow " + std::to_string(kOutputWidth * kScale) + "x" +
                                std::to_string(kOutputHeight * kScale) + "\nwindow " +
                                std::to_string(kCanvasSide * kScale) + "x" + std::to_string(kCanvasSide * kScale) +
                                "\npicture as drawn\n");
}

#else
using X11Scale2 = HighDensity;

// An X screen of scale 2 gives SDL a content scale of 2 and no more pixels: the window and
// the canvas stay one pixel a point, made as on any X server, and the pointer in pixels.
TEST_F(X11Scale2, KeepsTheCanvasAsDrawnOnePixelAPoint) {
    const ChildOutcome child = run_in_child(
        [this] {
            setenv("SDL_VIDEO_X11_SCALING_FACTOR", "2", 1);
            open_canvas();
            std::printf("content scale %g\n", SDL_GetDisplayContentScale(SDL_GetDisplayForWindow(library_window())));
            if (!report_picture(1)) {
                return;
            }
            report_pointer_in_filled_window(red_box(read_x_screen(screen_state_)), 1);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of ordinary pixel density\ncontent scale 2\npicture as drawn\npointer as expected\n");
}
#endif

}  // namespace
