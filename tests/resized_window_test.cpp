// Windows that xdotool resizes after they opened, on an X server without a window manager,
// where the X server resizes a window at once whatever its size hints say. Each case runs
// in a child process, since sizes past the renderer's limit ended the process, and the
// picture is read back from the X server's screen, not from the library's renderer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "child_process.h"
#include "window_screen.h"
#include "x11_input.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 120s;
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;

struct ResizeCase {
    const char* label;
    int width;
    int height;
};

class ResizedWindow : public WindowScreenTest {
protected:
    static void resize_to(int w, int h) {
        xdotool({"windowsize", x_window_id(), std::to_string(w), std::to_string(h)});
    }
};

// The canvas follows each size that the window gets after it opened, and the size it had
// at opening once it is given that again: the fitting at each poll, which the fitting at
// opening cannot stand in for.
class FollowingResizes : public ResizedWindow, public ::testing::WithParamInterface<ResizeCase> {
protected:
    void run() {
        const ResizeCase& c = GetParam();
        open_canvas(kCanvasWidth, kCanvasHeight, "drelm resized");
        std::printf("as opened: picture %s, pointer %s\n", picture().c_str(), pointer().c_str());
        resize_to(c.width, c.height);
        const bool resized = wait_for_window_size(c.width, c.height);
        std::printf("%s: picture %s, pointer %s\n", resized ? "resized" : "not resized", picture().c_str(),
                    pointer().c_str());
        resize_to(kCanvasWidth, kCanvasHeight);
        const bool back = wait_for_window_size(kCanvasWidth, kCanvasHeight);
        std::printf("%s: picture %s, pointer %s\n", back ? "back" : "not back", picture().c_str(), pointer().c_str());
        call("cleanup");
    }
};

TEST_P(FollowingResizes, ScalesTheCanvasToEachSize) {
    const ChildOutcome child = run_in_child([this] { run(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report,
              "as opened: picture as expected, pointer as expected\n"
              "resized: picture as expected, pointer as expected\n"
              "back: picture as expected, pointer as expected\n");
}

INSTANTIATE_TEST_SUITE_P(X11, FollowingResizes,
                         ::testing::Values(ResizeCase{"Twice as large", 640, 480}, ResizeCase{"Wider", 900, 300},
                                           ResizeCase{"Taller", 200, 500}, ResizeCase{"Smaller", 160, 120}),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return test_name(info.param.label); });

// A size past what the renderer draws: nothing is drawn or presented, with one line when
// the window grows past it, however far, and drawing shows again once the window is back
// within the limit. A size of 0 stands for one pixel past the renderer's own limit.
struct TooLargeCase {
    const char* label;
    int width;
    int height;
    // The size that the window grows to next, further past the limit; 0 x 0 for none.
    int further_width;
    int further_height;
};

class TooLargeWindow : public ResizedWindow, public ::testing::WithParamInterface<TooLargeCase> {
protected:
    // pollEvent, drawing and presenting as a script does, with what each call printed. The
    // disc covers the whole canvas, more cells than one run of points, so that drawing it
    // hands a run to the renderer before the present (drawing.cpp).
    void script_frame(std::string& printed) {
        for (const char* name : {"pollEvent", "clearRenderer", "drawRect", "drawCircle", "renderFrame"}) {
            std::vector<TarvelValue> args;
            if (std::string(name) == "clearRenderer") {
                args = ints({0, 0, 0x60});
            } else if (std::string(name) == "drawRect") {
                args = ints({0, 0, kCanvasWidth / 2, kCanvasHeight / 2, 0xC8, 0x28, 0x28});
            } else if (std::string(name) == "drawCircle") {
                args = ints({kCanvasWidth / 2, kCanvasHeight / 2, kCanvasWidth, 0x28, 0xC8, 0x28});
            }
            const CallOutcome outcome = call(name, args);
            printed += outcome.out + outcome.err;
        }
    }

    // Presents the background alone, without the scene's ink, until the screen shows it in
    // the window, or the time is up. The scene then shows again only when it is presented
    // again: the X server keeps a window's last frame on the screen.
    bool show_background() {
        const Box window = window_box();
        const auto deadline = std::chrono::steady_clock::now() + scaled(15s);
        while (true) {
            drain();
            call("clearRenderer", ints({0, 0, 0x60}));
            call("renderFrame");
            const Picture seen = look(read_x_screen(std::getenv("DRELM_XVFB_STATE")), window);
            if (near(seen.lit, window) && describe_box(seen.ink) == "nothing" && seen.foreign == 0) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // Frames are presented once SDL has the new size: one presented between the X server's
    // resize and SDL's next reading of its events still meets the new size in Mesa (see
    // window_limits.cpp). Then ten frames as a script draws them; whether SDL got the size.
    bool grow_to(int w, int h, std::string& printed) {
        xdotool({"windowsize", "--sync", x_window_id(), std::to_string(w), std::to_string(h)});
        const auto deadline = std::chrono::steady_clock::now() + scaled(15s);
        int pixel_w = 0;
        int pixel_h = 0;
        while ((pixel_w != w || pixel_h != h) && std::chrono::steady_clock::now() < deadline) {
            const CallOutcome polled = call("pollEvent");
            printed += polled.out + polled.err;
            SDL_GetWindowSizeInPixels(library_window(), &pixel_w, &pixel_h);
        }
        for (int frame = 0; frame < 10; ++frame) {
            script_frame(printed);
        }
        return pixel_w == w && pixel_h == h;
    }

    void run() {
        const TooLargeCase& c = GetParam();
        open_canvas(kCanvasWidth, kCanvasHeight, "drelm too large");
        const Sint64 limit = SDL_GetNumberProperty(SDL_GetRendererProperties(library_renderer()),
                                                   SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
        const int w = c.width != 0 ? c.width : static_cast<int>(limit) + 1;
        const int h = c.height != 0 ? c.height : static_cast<int>(limit) + 1;
        std::printf("as opened: picture %s\n", picture().c_str());
        std::printf("background alone %s\n", show_background() ? "shown" : "not shown");
        std::string printed;
        bool resized = grow_to(w, h, printed);
        if (c.further_width != 0) {
            resized = grow_to(c.further_width, c.further_height, printed) && resized;
        }
        const std::string expected_line = "Window too large! The window is " + std::to_string(w) + "x" +
                                          std::to_string(h) + " pixels and the renderer draws at most " +
                                          std::to_string(limit) + "x" + std::to_string(limit) +
                                          "; nothing is shown until it is smaller\n";
        std::printf("%s, printed %s\n", resized ? "resized" : "not resized",
                    printed == expected_line ? "the line once" : ("'" + printed + "'").c_str());
        resize_to(kCanvasWidth, kCanvasHeight);
        const bool back = wait_for_window_size(kCanvasWidth, kCanvasHeight);
        std::printf("%s: picture %s\n", back ? "back" : "not back", picture().c_str());
        call("cleanup");
    }
};

TEST_P(TooLargeWindow, PresentsNothingUntilItIsBackWithinTheLimit) {
    const ChildOutcome child = run_in_child([this] { run(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report,
              "as opened: picture as expected\n"
              "background alone shown\n"
              "resized, printed the line once\n"
              "back: picture as expected\n");
}

// 32767 and 65535 a side ended the process at the first present (SIGSEGV in llvmpipe's
// rasteriser, or an xcb assertion on the frame sent to the X server).
INSTANTIATE_TEST_SUITE_P(X11, TooLargeWindow,
                         ::testing::Values(TooLargeCase{"One past the limit", 0, 0, 0, 0},
                                           TooLargeCase{"Largest signed 16 bits", 32767, 32767, 0, 0},
                                           TooLargeCase{"Largest X11 size", 65535, 65535, 0, 0},
                                           TooLargeCase{"Only too wide", 65535, 100, 0, 0},
                                           TooLargeCase{"Past the limit and further", 20000, 20000, 30000, 30000}),
                         [](const ::testing::TestParamInfo<TooLargeCase>& info) { return test_name(info.param.label); });

}  // namespace
