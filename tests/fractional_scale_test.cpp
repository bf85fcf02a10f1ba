// Windows on a Wayland output of scale 1.25, 1.5 and 1.75, under the kwin_wayland of
// fixtures/kwin.sh, whose output is DRELM_KWIN_WIDTH x DRELM_KWIN_HEIGHT pixels; each test
// gives it the scale it needs. The picture is read back from kwin's output pixel for pixel, and the
// pointer is moved by kwin's fake input, so both pass through the compositor. A window
// of the canvas's size in points has 1.25 to 1.75 times as many pixels each way: the canvas
// must fill it, each canvas pixel a block of whole pixels of exactly its colour, 1 or 2
// wide and high, and getMousePos must give the canvas pixel under the pointer.
// Each case runs in a child process.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "child_process.h"
#include "demo_support.h"
#include "kwin_session.h"
#include "pictures.h"
#include "real_input.h"
#include "screen_box.h"
#include "support.h"

// Found by argument-dependent lookup, so it lives beside DesktopPicture, in the global
// namespace.
static void PrintTo(const DesktopPicture& picture, std::ostream* os) {
    *os << picture.canvas.name;
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDeadline = 50s;
constexpr auto kShowLimit = 15s;
constexpr int kOutputWidth = DRELM_KWIN_WIDTH;
constexpr int kOutputHeight = DRELM_KWIN_HEIGHT;

// The sloped line's colour, 0xRRGGBB; screen_box.h has the others. kwin shows no
// wallpaper: the desktop is black, as are the bars beside a letterboxed canvas.
constexpr std::uint32_t kYellow = 0xFFFF00;

// The canvas, cleared red: its top row and left column alternate white and red pixels, so
// that the screen shows where each canvas column and row lies; a checkerboard of single
// pixels; an axis-parallel line each way, a filled rectangle, an outline and a disc; and a
// sloped line, which SDL draws at the scale as a band of whole pixels one canvas pixel
// thick rather than block by block, so that only its colours are checked.
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;
constexpr int kBoardLeft = 40;
constexpr int kBoardTop = 60;
constexpr int kBoardSide = 16;
struct Span {
    int first;
    int last;
    bool holds(int v) const { return v >= first && v <= last; }
};
constexpr int kAcrossY = 20;
constexpr Span kAcross{70, 90};
constexpr int kDownX = 100;
constexpr Span kDown{30, 50};
constexpr int kFillX = 120;
constexpr int kFillY = 30;
constexpr int kFillW = 7;
constexpr int kFillH = 5;
constexpr int kOutlineX = 140;
constexpr int kOutlineY = 30;
constexpr int kOutlineW = 33;
constexpr int kOutlineH = 21;
constexpr int kDiscX = 200;
constexpr int kDiscY = 100;
constexpr int kDiscRadius = 9;
constexpr int kSlopeX1 = 40;
constexpr int kSlopeY1 = 120;
constexpr int kSlopeX2 = 140;
constexpr int kSlopeY2 = 157;

// What the scene has at a canvas pixel; 0 within the sloped line's box, where red or
// yellow may show.
std::uint32_t scene_colour(int x, int y) {
    if (x >= kSlopeX1 && x <= kSlopeX2 && y >= kSlopeY1 && y <= kSlopeY2) {
        return 0;
    }
    if (y == 0 || x == 0) {
        return (x + y) % 2 == 0 ? kWhite : kRed;
    }
    if (x >= kBoardLeft && x < kBoardLeft + kBoardSide && y >= kBoardTop && y < kBoardTop + kBoardSide) {
        return (x + y) % 2 == 0 ? kWhite : kBlue;
    }
    if ((y == kAcrossY && kAcross.holds(x)) || (x == kDownX && kDown.holds(y))) {
        return kGreen;
    }
    if (x >= kFillX && x < kFillX + kFillW && y >= kFillY && y < kFillY + kFillH) {
        return kBlue;
    }
    const bool in_outline = x >= kOutlineX && x < kOutlineX + kOutlineW && y >= kOutlineY && y < kOutlineY + kOutlineH;
    if (in_outline && (x == kOutlineX || x == kOutlineX + kOutlineW - 1 || y == kOutlineY || y == kOutlineY + kOutlineH - 1)) {
        return kWhite;
    }
    if ((x - kDiscX) * (x - kDiscX) + (y - kDiscY) * (y - kDiscY) <= kDiscRadius * kDiscRadius) {
        return kGreen;
    }
    return kRed;
}

// The box of every pixel that is not black; empty when there is none.
Box lit_box(const Image& screen) {
    return box_where(screen, [](std::uint32_t colour) { return colour != kBlack; });
}

// The canvas index of each screen pixel along a line of `length` pixels that shows a
// canvas row or column of alternating white and red pixels, white first: one run of a
// colour for each canvas pixel. Empty, with the reason in `problem`, when the runs are not
// `count` of alternating colours, each `narrowest` to `widest` pixels long; the first and
// the last may be a pixel shorter, where the canvas's edge falls within a pixel.
std::vector<int> runs(const std::function<std::uint32_t(int)>& colour_at, int length, int count, int narrowest,
                      int widest, std::string& problem) {
    std::vector<int> index_of(static_cast<std::size_t>(length));
    int index = 0;
    int run_start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && (i == 0 || colour_at(i) == colour_at(i - 1))) {
            index_of[static_cast<std::size_t>(i)] = index;
            continue;
        }
        const int run = i - run_start;
        const std::uint32_t expected = index % 2 == 0 ? kWhite : kRed;
        const bool at_edge = run_start == 0 || i == length;
        if (colour_at(run_start) != expected || run < std::max(narrowest - at_edge, 1) || run > widest) {
            char text[160];
            std::snprintf(text, sizeof text, "canvas pixel %d shows as %d pixels of %06X", index, run,
                          static_cast<unsigned>(colour_at(run_start)));
            problem = text;
            return {};
        }
        if (i < length) {
            index_of[static_cast<std::size_t>(i)] = ++index;
            run_start = i;
        }
    }
    if (index + 1 != count) {
        problem = std::to_string(index + 1) + " canvas pixels instead of " + std::to_string(count);
        return {};
    }
    return index_of;
}

// How the screen shows the canvas: in `text`, "sharp blocks" and the widths they have when
// every canvas pixel is a block of its exact colour, as wide as the others in its column
// and as high as the others in its row, each 1 or 2 pixels where a canvas pixel is 1.25 to
// 1.75 pixels on the screen; otherwise where it differs. For sharp blocks, the canvas
// column and row of each pixel of the box, from its left and top.
struct Seen {
    Box box;
    std::string text;
    std::vector<int> column_of;
    std::vector<int> row_of;

    bool sharp() const { return text.rfind("sharp blocks", 0) == 0; }
    // The middle of a canvas pixel's block on the screen.
    SDL_FPoint middle(int canvas_x, int canvas_y) const {
        const auto first = [](const std::vector<int>& index_of, int value) {
            return static_cast<int>(std::find(index_of.begin(), index_of.end(), value) - index_of.begin());
        };
        const auto end = [](const std::vector<int>& index_of, int value) {
            return static_cast<int>(std::upper_bound(index_of.begin(), index_of.end(), value) - index_of.begin());
        };
        return SDL_FPoint{box.left + (first(column_of, canvas_x) + end(column_of, canvas_x)) / 2.0f,
                          box.top + (first(row_of, canvas_y) + end(row_of, canvas_y)) / 2.0f};
    }
};

std::string compare_with_scene(const Image& screen, const Box& found, std::vector<int>& column_of,
                               std::vector<int>& row_of) {
    const double across = static_cast<double>(found.width()) / kCanvasWidth;
    const double down = static_cast<double>(found.height()) / kCanvasHeight;
    std::string problem;
    column_of =
        runs([&](int i) { return screen_at(screen, found.left + i, found.top); }, found.width(), kCanvasWidth,
             static_cast<int>(std::floor(across)), static_cast<int>(std::ceil(across)), problem);
    if (column_of.empty()) {
        return "top row: " + problem;
    }
    row_of =
        runs([&](int i) { return screen_at(screen, found.left, found.top + i); }, found.height(), kCanvasHeight,
             static_cast<int>(std::floor(down)), static_cast<int>(std::ceil(down)), problem);
    if (row_of.empty()) {
        return "left column: " + problem;
    }
    std::size_t wrong = 0;
    std::string first;
    for (int y = 0; y < found.height(); ++y) {
        for (int x = 0; x < found.width(); ++x) {
            const int canvas_x = column_of[static_cast<std::size_t>(x)];
            const int canvas_y = row_of[static_cast<std::size_t>(y)];
            const std::uint32_t seen = screen_at(screen, found.left + x, found.top + y);
            const std::uint32_t drawn = scene_colour(canvas_x, canvas_y);
            const bool right = drawn != 0 ? seen == drawn : seen == kRed || seen == kYellow;
            if (!right && wrong++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text, "; first at %d,%d of canvas pixel %d,%d: %06X instead of %06X", x, y,
                              canvas_x, canvas_y, static_cast<unsigned>(seen), static_cast<unsigned>(drawn));
                first = text;
            }
        }
    }
    if (wrong != 0) {
        return std::to_string(wrong) + " pixels differ" + first;
    }
    std::set<int> widths;
    for (int x = 0, run = 1; x < found.width(); ++x, ++run) {
        if (x + 1 == found.width() || column_of[static_cast<std::size_t>(x + 1)] != column_of[static_cast<std::size_t>(x)]) {
            widths.insert(run);
            run = 0;
        }
    }
    std::string sizes;
    for (const int w : widths) {
        sizes += (sizes.empty() ? "" : " or ") + std::to_string(w);
    }
    return "sharp blocks " + sizes + " wide";
}

// A canvas pixel, and the point of the window that the pointer is put on to lie over it.
struct Aim {
    SDL_Point pixel;
    SDL_Point point;
};

// Aims in a window of the canvas's size in points, where each point lies on the canvas
// pixel of the same coordinates.
std::vector<Aim> aims_on_the_same_points() {
    std::vector<Aim> aims;
    for (const SDL_Point pixel : {SDL_Point{0, 0}, SDL_Point{1, 1}, SDL_Point{kCanvasWidth - 1, kCanvasHeight - 1},
                                  SDL_Point{37, 71}, SDL_Point{160, 121}, SDL_Point{kCanvasWidth - 2, 3}}) {
        aims.push_back({pixel, pixel});
    }
    return aims;
}

class FractionalScale : public RealInputTest {
protected:
    FractionalScale() : RealInputTest("wayland") {}

    void SetUp() override {
        const std::string unusable = kwin_unusable();
        if (!unusable.empty()) {
            GTEST_SKIP() << unusable;
        }
    }

    // In the child: opens the canvas, with a line on the window that SDL made for it.
    void open_canvas() {
        open_display(kCanvasWidth, kCanvasHeight, "drelm fractional scale");
        const bool high = (SDL_GetWindowFlags(library_window()) & SDL_WINDOW_HIGH_PIXEL_DENSITY) != 0;
        std::printf("window of %s pixel density\n", high ? "high" : "ordinary");
    }

    void draw_scene() {
        expect_zero("clearRenderer", ints({255, 0, 0}));
        for (int x = 0; x < kCanvasWidth; x += 2) {
            expect_zero("setPixel", ints({x, 0, 255, 255, 255}));
        }
        for (int y = 2; y < kCanvasHeight; y += 2) {
            expect_zero("setPixel", ints({0, y, 255, 255, 255}));
        }
        for (int y = kBoardTop; y < kBoardTop + kBoardSide; ++y) {
            for (int x = kBoardLeft; x < kBoardLeft + kBoardSide; ++x) {
                const int red_green = (x + y) % 2 == 0 ? 255 : 0;
                expect_zero("setPixel", ints({x, y, red_green, red_green, 255}));
            }
        }
        expect_zero("drawLine", ints({kAcross.first, kAcrossY, kAcross.last, kAcrossY, 0, 255, 0}));
        expect_zero("drawLine", ints({kDownX, kDown.first, kDownX, kDown.last, 0, 255, 0}));
        expect_zero("drawRect", ints({kFillX, kFillY, kFillW, kFillH, 0, 0, 255}));
        expect_zero("drawRectOutline", ints({kOutlineX, kOutlineY, kOutlineW, kOutlineH, 255, 255, 255}));
        expect_zero("drawCircle", ints({kDiscX, kDiscY, kDiscRadius, 0, 255, 0}));
        expect_zero("drawLine", ints({kSlopeX1, kSlopeY1, kSlopeX2, kSlopeY2, 255, 255, 0}));
        expect_zero("renderFrame");
    }

    // In the child: draws the scene until kwin's output shows it as sharp blocks in a box
    // that `where` accepts (a line on it otherwise, or ""), or the time is up; one line on
    // what it shows.
    Seen report_picture(KwinSession& kwin, const std::function<std::string(const Box&)>& where) {
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        Seen seen;
        while (true) {
            drain();
            draw_scene();
            const Image screen = kwin.screen();
            seen.box = lit_box(screen);
            seen.text = where(seen.box);
            if (seen.text.empty()) {
                seen.text = compare_with_scene(screen, seen.box, seen.column_of, seen.row_of);
            }
            if (seen.sharp() || Clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        std::printf("picture: %s\n", seen.text.c_str());
        return seen;
    }

    // In the child: report_picture for a canvas that fills the window, whose size in
    // pixels SDL knows; the window's top left corner in the desktop's points.
    SDL_Point report_filled_window(KwinSession& kwin, double scale) {
        int w = 0;
        int h = 0;
        const Box found = report_picture(kwin, [&](const Box& lit) -> std::string {
            // SDL hears of the scale a few frames after the window is shown.
            SDL_GetWindowSizeInPixels(library_window(), &w, &h);
            if (lit.width() != w || lit.height() != h) {
                return "canvas " + describe_box(lit) + " in a window of " + std::to_string(w) + "x" + std::to_string(h);
            }
            return "";
        }).box;
        std::printf("window of %dx%d pixels\n", w, h);
        // Under Wayland SDL does not know where the window is; kwin puts it on whole points.
        return SDL_Point{static_cast<int>(std::lround(found.left / scale)), static_cast<int>(std::lround(found.top / scale))};
    }

    // In the child: puts the pointer on the desktop's point x, y, and polls until SDL has
    // it at want_x, want_y in the window's points.
    bool point_at(KwinSession& kwin, int x, int y, float want_x, float want_y) {
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        while (Clock::now() < deadline) {
            kwin.move_pointer(x, y);
            if (pointer_reaches(want_x, want_y, std::min(deadline, Clock::now() + 1s))) {
                return true;
            }
            // From elsewhere, so that kwin sends motion again.
            kwin.move_pointer(0, 0);
        }
        return false;
    }

    // In the child: getMousePos with the pointer on each aim's point of the window whose
    // top left corner is at `corner` on the desktop; one line on what it gave.
    void report_pointer(KwinSession& kwin, SDL_Point corner, const std::vector<Aim>& aims) {
        std::string wrong;
        for (const Aim& aim : aims) {
            const int x = corner.x + aim.point.x;
            const int y = corner.y + aim.point.y;
            if (!point_at(kwin, x, y, static_cast<float>(aim.point.x), static_cast<float>(aim.point.y))) {
                wrong += " the pointer did not reach " + std::to_string(x) + "," + std::to_string(y) + ";";
                continue;
            }
            wrong += mouse_pos_mismatch(aim.pixel.x, aim.pixel.y);
        }
        std::printf("pointer%s\n", wrong.empty() ? " as expected" : wrong.c_str());
    }
};

class FractionalScaleOf : public FractionalScale, public ::testing::WithParamInterface<double> {};

// At 150 % the window is 480x360 pixels: SDL's integer scaling showed the canvas there
// 320x240, one pixel a pixel, in the middle of black bars.
TEST_P(FractionalScaleOf, FillsTheWindowWithSharpBlocksAndGivesThePointerInCanvasPixels) {
    const double scale = GetParam();
    const ChildOutcome child = run_in_child(
        [&] {
            KwinSession kwin;
            if (!kwin.ready() || !kwin.set_scale(scale)) {
                return;
            }
            open_canvas();
            report_pointer(kwin, report_filled_window(kwin, scale), aims_on_the_same_points());
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    const int w = static_cast<int>(std::lround(kCanvasWidth * scale));
    const int h = static_cast<int>(std::lround(kCanvasHeight * scale));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of high pixel density\npicture: sharp blocks 1 or 2 wide\nwindow of " +
                                std::to_string(w) + "x" + std::to_string(h) + " pixels\npointer as expected\n");
}

INSTANTIATE_TEST_SUITE_P(Scales, FractionalScaleOf, ::testing::Values(1.25, 1.5, 1.75),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Percent" + std::to_string(static_cast<int>(std::lround(info.param * 100)));
                         });


// A fullscreen window at 150 % is the output's 1050x840 pixels, of another shape than the
// canvas: the canvas fills its width, with a black bar above and below, and each canvas
// pixel is 3 or 4 pixels across; the pointer goes through the window's points and pixels
// to canvas pixels.
TEST_F(FractionalScale, FillsAFullscreenWindowBetweenBarsAndGivesThePointerInCanvasPixels) {
    constexpr double kScale = 1.5;
    const ChildOutcome child = run_in_child(
        [&] {
            KwinSession kwin;
            if (!kwin.ready() || !kwin.set_scale(kScale)) {
                return;
            }
            open_canvas();
            SDL_SetWindowFullscreen(library_window(), true);
            const Seen seen = report_picture(kwin, [](const Box& lit) -> std::string {
                const int below = kOutputHeight - lit.top - lit.height();
                // The canvas is 787.5 pixels high, its edges on the middles of two pixel
                // rows, each of which the rasteriser gives to one side or the other.
                if (lit.left != 0 || lit.width() != kOutputWidth || std::abs(lit.top - below) > 1 ||
                    std::abs(2 * lit.height() - 2 * kOutputWidth * kCanvasHeight / kCanvasWidth) > 3) {
                    return "canvas " + describe_box(lit) + " on the output of " + std::to_string(kOutputWidth) + "x" +
                           std::to_string(kOutputHeight);
                }
                return "";
            });
            // The blocks of a picture that is not sharp are not known: its line says so, and
            // the pointer is not tried.
            std::vector<Aim> aims;
            for (const SDL_Point pixel : {SDL_Point{0, 0}, SDL_Point{kCanvasWidth - 1, kCanvasHeight - 1},
                                          SDL_Point{13, 200}, SDL_Point{160, 120}, SDL_Point{250, 7}}) {
                if (seen.sharp()) {
                    // The whole point nearest to the middle of the canvas pixel's block, 3 or
                    // 4 pixels across: less than a pixel from it.
                    const SDL_FPoint middle = seen.middle(pixel.x, pixel.y);
                    aims.push_back({pixel, SDL_Point{static_cast<int>(std::lround(middle.x / kScale)),
                                                     static_cast<int>(std::lround(middle.y / kScale))}});
                }
            }
            // The window fills the output.
            report_pointer(kwin, SDL_Point{0, 0}, aims);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of high pixel density\npicture: sharp blocks 3 or 4 wide\npointer as expected\n");
}

// A window opened on an output of scale 1 is shown one pixel a canvas pixel; when the
// output's scale becomes 1.5 under it, SDL gives it 480x360 pixels, which the canvas fills
// in sharp blocks, and back at scale 1 it is as it was. Opened without high pixel density,
// the window kept 320x240 pixels, which kwin enlarged with filtering: blended colours.
TEST_F(FractionalScale, FollowsTheOutputFromScale1To150PercentAndBack) {
    const ChildOutcome child = run_in_child(
        [&] {
            KwinSession kwin;
            if (!kwin.ready() || !kwin.set_scale(1.0)) {
                return;
            }
            open_canvas();
            report_filled_window(kwin, 1.0);
            if (!kwin.set_scale(1.5)) {
                return;
            }
            report_pointer(kwin, report_filled_window(kwin, 1.5), aims_on_the_same_points());
            if (!kwin.set_scale(1.0)) {
                return;
            }
            report_filled_window(kwin, 1.0);
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report,
              "window of high pixel density\n"
              "picture: sharp blocks 1 wide\nwindow of 320x240 pixels\n"
              "picture: sharp blocks 1 or 2 wide\nwindow of 480x360 pixels\npointer as expected\n"
              "picture: sharp blocks 1 wide\nwindow of 320x240 pixels\n");
}


void write_rgb_png(const std::string& path, const Image& image) {
    std::vector<unsigned char> rgb;
    for (const std::uint32_t pixel : image.pixels) {
        rgb.insert(rgb.end(), {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                               static_cast<unsigned char>(pixel)});
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 3 * image.width, nullptr);
}

// Whether the box shows no colour but those that the picture's calls draw: none blended.
bool only_scene_colours(const Image& screen, const Box& box, const Picture& picture) {
    std::set<std::uint32_t> drawn;
    for (const PictureCall& call : picture.calls) {
        const std::size_t n = call.args.size();
        drawn.insert(static_cast<std::uint32_t>(call.args[n - 3] << 16 | call.args[n - 2] << 8 | call.args[n - 1]));
    }
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            if (drawn.count(screen_at(screen, x, y)) == 0) {
                return false;
            }
        }
    }
    return true;
}

class DesktopPictureTest : public FractionalScale, public ::testing::WithParamInterface<DesktopPicture> {};

// The pictures of a scaled desktop in docs/pictures/ are what kwin shows of the canvas,
// each pixel of its output a square of the picture's scale. Where they differ, the test
// writes what kwin showed into its temporary directory and names the file: copied over the
// committed one, it mends the documentation.
TEST_P(DesktopPictureTest, IsWhatKwinShows) {
    const DesktopPicture& desktop = GetParam();
    const Picture& canvas = desktop.canvas;
    const std::string shown_path = temporary_path(canvas.name + ".png");
    const ChildOutcome child = run_in_child(
        [&] {
            KwinSession kwin;
            if (!kwin.ready() || !kwin.set_scale(desktop.percent / 100.0)) {
                return;
            }
            open_display(canvas.width, canvas.height, canvas.name.c_str());
            const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
            Image screen;
            Box window;
            int w = 0;
            int h = 0;
            while (true) {
                drain();
                for (const PictureCall& shape : canvas.calls) {
                    std::vector<TarvelValue> args;
                    for (const std::int32_t value : shape.args) {
                        args.push_back(host_int(value));
                    }
                    expect_zero(shape.function.c_str(), args);
                }
                expect_zero("renderFrame");
                SDL_GetWindowSizeInPixels(library_window(), &w, &h);
                screen = kwin.screen();
                window = lit_box(screen);
                const bool shown = window.width() == w && window.height() == h && w == canvas.width * desktop.percent / 100 &&
                                   only_scene_colours(screen, window, canvas);
                if (shown || Clock::now() >= deadline) {
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            Image shown{window.width() * canvas.scale, window.height() * canvas.scale, {}};
            for (int y = 0; y < shown.height; ++y) {
                for (int x = 0; x < shown.width; ++x) {
                    shown.pixels.push_back(screen_at(screen, window.left + x / canvas.scale, window.top + y / canvas.scale));
                }
            }
            write_rgb_png(shown_path, shown);
            std::printf("window of %dx%d pixels, %s\n", w, h,
                        only_scene_colours(screen, window, canvas) ? "the scene's colours alone" : "other colours too");
            expect_zero("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window of " + std::to_string(canvas.width * desktop.percent / 100) + "x" +
                                std::to_string(canvas.height * desktop.percent / 100) +
                                " pixels, the scene's colours alone\n");
    const Image shown = read_png(shown_path);
    const Image committed = read_png(std::string(DRELM_PICTURES_DIR) + "/" + canvas.name + ".png");
    const bool same = shown.width == committed.width && shown.height == committed.height && shown.pixels == committed.pixels;
    EXPECT_TRUE(same) << "kwin shows " << shown.width << "x" << shown.height << " pixels, another picture than the committed "
                      << committed.width << "x" << committed.height << "; it is in " << shown_path;
    if (same) {
        std::remove(shown_path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, DesktopPictureTest, ::testing::ValuesIn(desktop_pictures()),
                         [](const ::testing::TestParamInfo<DesktopPicture>& info) {
                             return "Percent" + std::to_string(info.param.percent);
                         });

}  // namespace
