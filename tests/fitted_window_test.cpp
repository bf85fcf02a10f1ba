// Windows that the display system gives a size other than the one the script asked for, on
// the display system this executable is built for (DRELM_TEST_DISPLAY_SYSTEM):
// - kiosk: the kiosk shell of a weston with a larger output than the other Wayland tests'
//   (DRELM_OUTPUT_WIDTH x DRELM_OUTPUT_HEIGHT) fits every window to that output and shows
//   it at the output's origin;
// - sway: the tiling compositor sway, headless, with an output of that size, tiles every
//   window, and the one window of the workspace fills the output (see fixtures/sway.sh);
//   at scale 1, or at DRELM_OUTPUT_SCALE (2, 1.5), where the window has the output's pixels
//   and the canvas must fill them sharp, each canvas pixel a block of whole pixels of its
//   colour;
// - ratpoison: the tiling X window manager ratpoison on a screen of that size shrinks every
//   window larger than the screen to fit it, and leaves a smaller one as it is (see
//   fixtures/ratpoison.sh).
// Each size goes through a frame loop with polls in a child process, since some of them
// ended the process, and the picture is read back from the screen that shows it (the X
// server's; for weston, the one that its X11 back end draws into; sway's through grim), not
// from the library's renderer.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "demo_support.h"
#include "real_input.h"
#include "screen_picture.h"
#include "screen_test.h"
#include "support.h"
#include "x11_input.h"
#include "x11_window_area.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kDisplaySystem = DRELM_TEST_DISPLAY_SYSTEM;
const bool kSway = kDisplaySystem == "sway";
// Both Wayland compositors give the window the whole output.
const bool kWayland = kDisplaySystem == "kiosk" || kSway;
// The output's size in pixels, and its scale: sway's layout has kOutputWidth / kScale x
// kOutputHeight / kScale units, whole numbers.
constexpr int kOutputWidth = DRELM_OUTPUT_WIDTH;
constexpr int kOutputHeight = DRELM_OUTPUT_HEIGHT;
constexpr double kScale = DRELM_OUTPUT_SCALE;
// The border that ratpoison draws around each window, in pixels.
constexpr int kFrameBorder = 1;
constexpr auto kDeadline = 50s;
constexpr auto kShowLimit = 15s;

struct SizeCase {
    const char* label;
    std::int32_t width;
    std::int32_t height;
};

// Whether the display system gives a window of w x h another size (see the top).
bool resized_by_display(std::int32_t w, std::int32_t h) {
    if (kWayland) {
        return w != kOutputWidth || h != kOutputHeight;
    }
    return w > kOutputWidth - 2 * kFrameBorder || h > kOutputHeight - 2 * kFrameBorder;
}

class FittedWindow : public ScreenTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    FittedWindow() : ScreenTest(kWayland ? "wayland" : "x11") {}

    void SetUp() override {
        if (kSway) {
            ASSERT_TRUE(use_test_sway());
            return;
        }
        ScreenTest::SetUp();
    }

    // What the screen shows now.
    Image read_screen() const {
        if (!kSway) {
            return read_x_screen(screen_state_);
        }
        const std::string path = temporary_path("sway-screen.png");
        const ToolRun grim = run_tool("grim", {path});
        if (grim.exit_code != 0) {
            ADD_FAILURE() << "grim could not read sway's screen";
            return {};
        }
        Image screen = read_png(path);
        std::remove(path.c_str());
        return screen;
    }

    // The top left quarter of the canvas, rounded up, in ink on the background.
    void draw_scene() {
        const SizeCase& c = GetParam();
        expect_zero("clearRenderer", ints({0, 0, 0x60}));
        expect_zero("drawRect", ints({0, 0, (c.width + 1) / 2, (c.height + 1) / 2, 0xC8, 0x28, 0x28}));
        expect_zero("renderFrame");
    }

    // The window's drawable area on the screen, from the display system: under Wayland, the
    // output that the kiosk shell fills with it; under X11, what the X server says.
    static Box window_box() {
        if (kWayland) {
            return Box{0, 0, kOutputWidth - 1, kOutputHeight - 1};
        }
        WindowArea area;
        if (!x11_window_area(library_window(), area)) {
            ADD_FAILURE() << "the X server does not say where the window is";
        }
        return Box{area.x, area.y, area.x + area.width - 1, area.y + area.height - 1};
    }

    // In the child: frames as a script draws them, some presenting what the one before
    // left, with the events taken between them; then a disc in the middle of the canvas, up
    // to 2048 pixels across, which the library hands to the renderer in parts when it is
    // large.
    void run_frame_loop() {
        const SizeCase& c = GetParam();
        for (int frame = 0; frame < 6; ++frame) {
            drain();
            if (frame % 2 == 0) {
                draw_scene();
            } else {
                expect_zero("renderFrame");
            }
        }
        drain();
        expect_zero("clearRenderer", ints({0, 0, 0x60}));
        const std::int32_t radius = std::max(std::min({c.width, c.height, 2048}) / 2, 1);
        expect_zero("drawCircle", ints({c.width / 2, c.height / 2, radius, 0xC8, 0x28, 0x28}));
        expect_zero("renderFrame");
        drain();
        expect_zero("renderFrame");
    }

    // In the child: puts the pointer over the window, then draws the scene until the screen
    // shows it where expected, or the time is up; one line on what it shows, and true when
    // it is as expected. sway draws its own cursor into the screen that grim reads wherever
    // the pointer is not over a window that hid it, and gives the pointer to a window that
    // opens under it only when the window has taken its tile's size by the end of sway's
    // wait for the clients of a new layout, 200 ms ("Transaction ... timed out" in the log
    // of sway -d). Under arm64 emulation one opening in three took longer, and the arrow
    // that the test before had left under the pointer stayed in the picture: 40 white
    // pixels, and a canvas a row taller where it stood beneath it. sway -D txn-timeout=1
    // shows it on any machine.
    bool report_picture(const Box& window) {
        const SizeCase& c = GetParam();
        if (!point_at(window, window.left + window.width() / 2, window.top + window.height() / 2)) {
            std::printf("picture: the pointer did not reach the window\n");
            return false;
        }
        const std::string seen = wait_for_scene([this] { return read_screen(); }, window, c.width, c.height,
                                                Clock::now() + scaled(kShowLimit), [this] {
                                                    drain();
                                                    draw_scene();
                                                });
        if (seen == "as expected") {
            std::printf("picture as expected\n");
            return true;
        }
        std::printf("picture: %s\n", seen.c_str());
        return false;
    }

    // Moves the pointer into pixel x, y of the screen. sway puts its seat's pointer where it
    // is told, in units of its layout, through a fraction of the output's size in a float
    // that lands short of some whole pixels (426 of 1280 came to 425.996 on sway 1.10), so
    // it is told the middle of the pixel. weston's pointer moves by the steps of the X
    // pointer under it from wherever it was, and stops at the output's edges, so it goes to
    // both far corners first.
    static void move_pointer_to(int x, int y) {
        if (kSway) {
            const std::string middle_x = std::to_string((x + 0.5) / kScale);
            const std::string middle_y = std::to_string((y + 0.5) / kScale);
            const ToolRun moved = run_tool("swaymsg", {"seat", "-", "cursor", "set", middle_x, middle_y});
            EXPECT_EQ(moved.exit_code, 0) << "swaymsg seat - cursor set " << middle_x << " " << middle_y;
            return;
        }
        if (kWayland) {
            xdotool({"mousemove", "0", "0"});
            xdotool({"mousemove", std::to_string(kOutputWidth - 1), std::to_string(kOutputHeight - 1)});
        }
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }

    // In the child: moves the pointer into pixel x, y of the screen, and polls until SDL has
    // it there, in the window's points. Motion that comes before the window is shown is
    // lost, so that is repeated.
    bool point_at(const Box& window, int x, int y) {
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        const auto in_pixel = [&] {
            float now_x = -1.0f;
            float now_y = -1.0f;
            SDL_GetMouseState(&now_x, &now_y);
            return std::floor(now_x * kScale) == x - window.left && std::floor(now_y * kScale) == y - window.top;
        };
        while (Clock::now() < deadline) {
            move_pointer_to(x, y);
            const Clock::time_point settled = std::min(deadline, Clock::now() + 1s);
            while (!in_pixel() && Clock::now() < settled) {
                if (poll() == kNoEvent) {
                    std::this_thread::sleep_for(1ms);
                }
            }
            if (in_pixel()) {
                return true;
            }
        }
        return false;
    }

    // In the child: getMousePos at spots inside the canvas and, where there is one, in a
    // bar beside it; one line on what it gave, which ends at the first spot that the pointer
    // does not reach, and true when it gave each spot's canvas pixel.
    bool report_pointer(const Box& window) {
        const SizeCase& c = GetParam();
        const Box canvas = letterboxed(c.width, c.height, window);
        const bool scaled = canvas.width() != c.width || canvas.height() != c.height;
        // Where the canvas's pixels are larger or smaller than the screen's, the scaled edge of
        // the canvas may lie a fraction of a screen pixel from the one computed here.
        const double tolerance = scaled ? std::ceil(std::max(static_cast<double>(c.width) / canvas.width(),
                                                             static_cast<double>(c.height) / canvas.height())) + 1.0
                                        : 0.0;
        struct Spot {
            int x;
            int y;
        };
        std::vector<Spot> spots{{canvas.left + canvas.width() / 3, canvas.top + canvas.height() / 3},
                                {canvas.right, canvas.bottom}};
        if (canvas.left - window.left >= 4) {
            spots.push_back({window.left + 1, canvas.top + canvas.height() / 2});
        }
        if (canvas.top - window.top >= 4) {
            spots.push_back({canvas.left + canvas.width() / 2, window.top + 1});
        }
        std::string wrong;
        for (const Spot& spot : spots) {
            if (!point_at(window, spot.x, spot.y)) {
                wrong += " the pointer did not reach " + std::to_string(spot.x) + "," + std::to_string(spot.y) + ";";
                break;
            }
            // Canvas coordinates, truncated toward zero.
            const auto expected_x = std::trunc(static_cast<double>(spot.x - canvas.left) * c.width / canvas.width());
            const auto expected_y = std::trunc(static_cast<double>(spot.y - canvas.top) * c.height / canvas.height());
            const int got_x = call("getMousePos", ints({0})).result.data.int_val;
            const int got_y = call("getMousePos", ints({1})).result.data.int_val;
            if (std::abs(got_x - expected_x) > tolerance || std::abs(got_y - expected_y) > tolerance) {
                wrong += " at " + std::to_string(spot.x) + "," + std::to_string(spot.y) + " on the screen: " +
                         std::to_string(got_x) + "," + std::to_string(got_y) + " instead of " +
                         std::to_string(static_cast<int>(expected_x)) + "," + std::to_string(static_cast<int>(expected_y)) +
                         ";";
            }
        }
        std::printf("pointer%s\n", wrong.empty() ? " as expected" : wrong.c_str());
        return wrong.empty();
    }

    // In the child: the whole run, one line for each step; true when each check held.
    bool run() {
        const SizeCase& c = GetParam();
        const CallOutcome opened = call("initSDL", {host_string("drelm fitted"), host_int(c.width), host_int(c.height)});
        std::printf("initSDL: %s out '%s' err '%s'\n", describe(opened.result).c_str(), opened.out.c_str(),
                    opened.err.c_str());
        if (!(opened.result == host_int(0))) {
            return false;
        }
        // The X server or the compositor draws the pointer into the screen that the picture
        // is read from; over the window it shows nothing then.
        SDL_HideCursor();
        run_frame_loop();
        std::printf("frames done\n");
        int given_width = 0;
        int given_height = 0;
        SDL_GetWindowSizeInPixels(library_window(), &given_width, &given_height);
        const bool as_asked = given_width == c.width && given_height == c.height;
        const Box window = window_box();
        std::printf("window %s\n", as_asked ? "as asked" : "of another size");
        // A failing check ends the run, whose next ones would each wait until their own
        // time is up, together past the child's deadline.
        if (!report_picture(window) || !report_pointer(window)) {
            return false;
        }
        std::printf("size %d x %d\n", call("getWindowSize", ints({0})).result.data.int_val,
                    call("getWindowSize", ints({1})).result.data.int_val);
        expect_zero("cleanup");
        return true;
    }

    static std::string expected_report() {
        const SizeCase& c = GetParam();
        return "initSDL: INT 0 out '' err ''\nframes done\nwindow " +
               std::string(resized_by_display(c.width, c.height) ? "of another size" : "as asked") +
               "\npicture as expected\npointer as expected\nsize " + std::to_string(c.width) + " x " + std::to_string(c.height) + "\n";
    }
};

TEST_P(FittedWindow, SurvivesTheFrameLoopAndShowsTheWholeCanvas) {
    const ChildOutcome child = run_in_child([this] { run(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, expected_report());
}

// Sizes larger and smaller than the output: 1281x1024 and up ended the process in the
// second frame on Wayland, a disc over 2048x2048 corrupted its heap.
const std::vector<SizeCase> kSizesAtScale1 = {
    SizeCase{"Quarter of the output", 640, 512},
    SizeCase{"Smaller in 4 by 3", 640, 480},
    SizeCase{"Tall and narrow", 90, 700},
    SizeCase{"One pixel", 1, 1},
    SizeCase{"The output", kOutputWidth, kOutputHeight},
    SizeCase{"One column wider", kOutputWidth + 1, kOutputHeight},
    SizeCase{"One row taller", kOutputWidth, kOutputHeight + 1},
    SizeCase{"Output and a half", kOutputWidth * 3 / 2, kOutputHeight * 3 / 2},
    SizeCase{"Twice the output", 2 * kOutputWidth, 2 * kOutputHeight},
    SizeCase{"Larger square", 2000, 2000},
    SizeCase{"Disc parts over a square", 2048, 2048},
    SizeCase{"Wide and flat", 4096, 90},
    SizeCase{"Largest square", 4096, 4096},
};

// On a scaled output the window has as many points as the tile and more pixels: a canvas of
// the tile's size in units is drawn in blocks of the scale, one of its size in pixels pixel
// for pixel, and every other size in blocks of its own.
const std::vector<SizeCase> kSizesAtAScale = {
    SizeCase{"The output in units", static_cast<std::int32_t>(kOutputWidth / kScale),
             static_cast<std::int32_t>(kOutputHeight / kScale)},
    SizeCase{"Smaller in 4 by 3", 640, 480},
    SizeCase{"A quarter across in 4 by 3", 320, 240},
    SizeCase{"Tall and narrow", 90, 700},
    SizeCase{"One pixel", 1, 1},
    SizeCase{"The output", kOutputWidth, kOutputHeight},
    SizeCase{"Twice the output", 2 * kOutputWidth, 2 * kOutputHeight},
};

INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, FittedWindow,
                       ::testing::ValuesIn(kScale == 1.0 ? kSizesAtScale1 : kSizesAtAScale),
                       [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

// The first frames, presented before any poll: the kiosk shell gives the window the size of
// its output while SDL shows it, before initSDL returns, so the canvas must be fitted at
// the opening already (the fitting at each poll came too late for these frames). sway
// tiles the window once it has shown its first frame, which SDL learns at a poll, and under
// X11 the frames would show the window as ratpoison left it at that moment, which the test
// does not control.
class FirstFrames : public FittedWindow {
protected:
    // In the child: draws and presents the scene until the screen shows it, never polling.
    // SDL gives the window a cursor as it takes the pointer's entry, at a poll, so none shows
    // over these frames; hidden before that, SDL would show its default cursor
    // (SDL_SetCursor does while no window has the mouse), and weston takes it for the
    // window that initSDL has already shown.
    void run_without_polls() {
        const SizeCase& c = GetParam();
        open_display(c.width, c.height, "drelm first frames");
        const Box window = window_box();
        const Box canvas = letterboxed(c.width, c.height, window);
        const Box ink = scaled_part(canvas, c.width, c.height, (c.width + 1) / 2, (c.height + 1) / 2);
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        Picture seen;
        // Until the picture is exactly what the test asks for: a frame within a pixel of it
        // (the ink a row short at the top, seen now and then beside other suites) ended the
        // wait and then failed the comparison.
        do {
            draw_scene();
            seen = look(read_screen(), window);
        } while (!(seen.lit == canvas && seen.ink == ink && seen.foreign == 0) && Clock::now() < deadline);
        std::printf("canvas %s, ink %s, %zu pixels of other colours; expected canvas %s, ink %s\n",
                    describe_box(seen.lit).c_str(), describe_box(seen.ink).c_str(), seen.foreign,
                    describe_box(canvas).c_str(), describe_box(ink).c_str());
    }
};

TEST_P(FirstFrames, ShowTheFittedCanvasBeforeAnyPoll) {
    if (kDisplaySystem != "kiosk") {
        GTEST_SKIP() << "only the kiosk shell gives the window its size before initSDL returns";
    }
    const SizeCase& c = GetParam();
    const ChildOutcome child = run_in_child([this] { run_without_polls(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    const Box canvas = letterboxed(c.width, c.height, Box{0, 0, kOutputWidth - 1, kOutputHeight - 1});
    const Box ink = scaled_part(canvas, c.width, c.height, (c.width + 1) / 2, (c.height + 1) / 2);
    EXPECT_EQ(child.report, "canvas " + describe_box(canvas) + ", ink " + describe_box(ink) +
                                ", 0 pixels of other colours; expected canvas " + describe_box(canvas) + ", ink " +
                                describe_box(ink) + "\n");
}

INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, FirstFrames,
                       ::testing::Values(SizeCase{"Quarter of the output", 640, 512},
                                         SizeCase{"Larger square", 2000, 2000}),
                       [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

// A script that draws one picture and then only polls: the screen keeps that one frame, the
// first after the opening. The kiosk shell gives the window the size of its output while SDL
// shows it, and drawn into an EGL surface still of the size the window was made at, the
// frame came out black, for good (see canvas.cpp). A window as wide or as high as the output
// keeps one side of its surface: there too the other side differs, and the frame came out
// black when only a surface that differed both ways was presented at the opening.
class OnlyFrame : public FittedWindow {
protected:
    // In the child: draws and presents the scene once, then polls until the screen shows it.
    void run_drawing_once() {
        const SizeCase& c = GetParam();
        open_display(c.width, c.height, "drelm only frame");
        SDL_HideCursor();
        draw_scene();
        const std::string seen = wait_for_scene([this] { return read_screen(); }, window_box(), c.width, c.height,
                                                Clock::now() + scaled(kShowLimit), [this] { drain(); });
        std::printf("picture %s\n", seen.c_str());
    }
};

TEST_P(OnlyFrame, StaysOnTheScreen) {
    if (kDisplaySystem != "kiosk") {
        GTEST_SKIP() << "only the kiosk shell gives the window its size before initSDL returns";
    }
    const ChildOutcome child = run_in_child([this] { run_drawing_once(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "picture as expected\n");
}

INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, OnlyFrame,
                       ::testing::Values(SizeCase{"Quarter of the output", 640, 512},
                                         SizeCase{"Larger square", 2000, 2000},
                                         SizeCase{"As wide as the output", kOutputWidth, 240},
                                         SizeCase{"As high as the output", 320, kOutputHeight}),
                       [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

// A second opening in the same life of the library: the kiosk shell fits its window to the
// output before initSDL returns, as it did the first, and the canvas is fitted to it as the
// first was. With the first window's fitting taken as still in place, the new renderer
// drew the canvas unscaled at the top left.
class SecondOpening : public FittedWindow {};

TEST_P(SecondOpening, ShowsTheCanvasFittedAsTheFirst) {
    if (!kWayland) {
        GTEST_SKIP() << "only the kiosk shell gives the window its size before initSDL returns";
    }
    const ChildOutcome child = run_in_child(
        [this] {
            if (run()) {
                run();
            }
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, expected_report() + expected_report());
}

INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, SecondOpening,
                       ::testing::Values(SizeCase{"A quarter across in 4 by 3", 320, 240}),
                       [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

// A canvas that the window shows less than a pixel high: 16384 x 1 scaled into the output,
// or into ratpoison's frame, comes out under a pixel down. Drawing goes on, and getMousePos
// gives the window's coordinates, having no canvas position to give.
class ThinCanvas : public FittedWindow {
protected:
    // In the child: the frames, then the pointer in the middle of the window.
    void run_pointing() {
        const SizeCase& c = GetParam();
        open_display(c.width, c.height, "drelm thin");
        SDL_HideCursor();
        run_frame_loop();
        const Box window = window_box();
        const int x = window.left + window.width() / 2;
        const int y = window.top + window.height() / 2;
        if (!point_at(window, x, y)) {
            std::printf("the pointer did not reach %d,%d\n", x, y);
        }
        std::printf("pointer %d,%d in a window of %dx%d\n", call("getMousePos", ints({0})).result.data.int_val,
                    call("getMousePos", ints({1})).result.data.int_val, window.width(), window.height());
        expect_zero("cleanup");
    }
};

TEST_P(ThinCanvas, GivesThePointerInWindowCoordinates) {
    const ChildOutcome child = run_in_child([this] { run_pointing(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    ASSERT_EQ(std::sscanf(child.report.c_str(), "pointer %d,%d in a window of %dx%d", &x, &y, &w, &h), 4) << child.report;
    // The window's coordinates are its points: the middle of pixel w / 2 is (w / 2 + 0.5) / kScale.
    EXPECT_EQ(x, static_cast<int>((w / 2 + 0.5) / kScale));
    EXPECT_EQ(y, static_cast<int>((h / 2 + 0.5) / kScale));
}

// On a scaled output the window has the scale times as many pixels as points, within the
// renderer's limit of 16384.
INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, ThinCanvas,
                       ::testing::Values(kScale == 1.0 ? SizeCase{"Thinner than a pixel", 16384, 1}
                                                       : SizeCase{"Thinner than a pixel", 8192, 1}),
                       [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

// A tile that becomes smaller than the canvas while the window is open, away from the
// output's corner: sway's gaps around the workspace grow until its one tile is 160x100 units
// in the middle of the output, as `resize set 160 100` makes a tile beside others; its pixels
// are that times the scale, smaller than the canvas on each output. The canvas
// follows the tile, letterboxed, and the pointer over it and over its bars is in canvas
// pixels. A window of fixed size kept its size there: sway showed its top left corner, cut
// at the tile.
class ShrunkTile : public FittedWindow {
protected:
    // In units, and the gaps around the tile, whole in pixels at the fixtures' scales too.
    static constexpr int kTileUnitsWide = 160;
    static constexpr int kTileUnitsHigh = 100;
    static constexpr int kGapUnitsWide = static_cast<int>(kOutputWidth / kScale - kTileUnitsWide) / 2;
    static constexpr int kGapUnitsHigh = static_cast<int>(kOutputHeight / kScale - kTileUnitsHigh) / 2;
    static constexpr int kTileWidth = static_cast<int>(kTileUnitsWide * kScale);
    static constexpr int kTileHeight = static_cast<int>(kTileUnitsHigh * kScale);

    static void set_gaps(int horizontal, int vertical) {
        for (const auto& [sides, gap] : {std::pair{"horizontal", horizontal}, std::pair{"vertical", vertical}}) {
            const ToolRun set = run_tool("swaymsg", {"gaps", sides, "current", "set", std::to_string(gap)});
            EXPECT_EQ(set.exit_code, 0) << "swaymsg gaps " << sides << " current set " << gap;
        }
    }

    // The workspace has the gaps of the fixture's configuration again for the next test.
    void TearDown() override {
        if (kSway) {
            set_gaps(0, 0);
        }
    }

    // In the child: the frames in the whole output, then in the small tile.
    void run_shrinking() {
        const SizeCase& c = GetParam();
        open_display(c.width, c.height, "drelm shrunk tile");
        SDL_HideCursor();
        run_frame_loop();
        set_gaps(kGapUnitsWide, kGapUnitsHigh);
        const int left = static_cast<int>(kGapUnitsWide * kScale);
        const int top = static_cast<int>(kGapUnitsHigh * kScale);
        const Box tile{left, top, left + kTileWidth - 1, top + kTileHeight - 1};
        const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
        int w = 0;
        int h = 0;
        while (SDL_GetWindowSizeInPixels(library_window(), &w, &h), (w != kTileWidth || h != kTileHeight) &&
                                                                      Clock::now() < deadline) {
            if (poll() == kNoEvent) {
                std::this_thread::sleep_for(1ms);
            }
        }
        std::printf("window %dx%d\n", w, h);
        if (w != kTileWidth || h != kTileHeight || !report_picture(tile)) {
            return;
        }
        report_pointer(tile);
        expect_zero("cleanup");
    }
};

TEST_P(ShrunkTile, FitsTheCanvasToTheTile) {
    if (!kSway) {
        GTEST_SKIP() << "only sway's tiles are made smaller here";
    }
    const ChildOutcome child = run_in_child([this] { run_shrinking(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "window " + std::to_string(kTileWidth) + "x" + std::to_string(kTileHeight) +
                                "\npicture as expected\npointer as expected\n");
}

INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, ShrunkTile, ::testing::Values(SizeCase{"Larger than the tile", 320, 240}),
                       [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

}  // namespace
