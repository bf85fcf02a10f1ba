// A window that the stacking window manager openbox makes fullscreen from outside the
// script (wmctrl), and then not fullscreen again (see openbox.sh): the picture and the
// pointer follow the window's real drawable area before, during and after, as the X server
// gives it. The case runs in a child process; the picture is read back from the X server's
// screen, not from the library's renderer.
#include <cstdio>
#include <string>

#include "child_process.h"
#include "window_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 120s;
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;

class FullscreenWindow : public WindowScreenTest {
protected:
    static bool set_fullscreen(bool on) {
        const std::string state = std::string(on ? "add" : "remove") + ",fullscreen";
        const ChildOutcome run =
            run_program({"/usr/bin/env", "wmctrl", "-i", "-r", x_window_id(), "-b", state}, scaled(10s));
        return run.ending == "exited 0";
    }

    void report(const char* step, bool size_as_expected) {
        const Box window = window_box();
        std::printf("%s: window %s, picture %s, pointer %s\n", step,
                    size_as_expected ? "as expected"
                                     : (std::to_string(window.width()) + "x" + std::to_string(window.height())).c_str(),
                    picture().c_str(), pointer().c_str());
    }

    void run() {
        open_canvas(kCanvasWidth, kCanvasHeight, "drelm fullscreen");
        report("as opened", wait_for_window_size(kCanvasWidth, kCanvasHeight));
        if (!set_fullscreen(true)) {
            std::printf("wmctrl failed\n");
        }
        report("fullscreen", wait_for_window_size(DRELM_SCREEN_WIDTH, DRELM_SCREEN_HEIGHT));
        if (!set_fullscreen(false)) {
            std::printf("wmctrl failed\n");
        }
        report("after", wait_for_window_size(kCanvasWidth, kCanvasHeight));
        call("cleanup");
    }
};

// Under openbox SDL 3.2 took the screen's size for a window that stayed 320x240: it showed
// the bottom left corner of a frame of 1280x1024, and getMousePos was off by 4, for the
// life of the window.
TEST_F(FullscreenWindow, FollowsTheWindowInAndOutOfFullscreen) {
    const ChildOutcome child = run_in_child([this] { run(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report,
              "as opened: window as expected, picture as expected, pointer as expected\n"
              "fullscreen: window as expected, picture as expected, pointer as expected\n"
              "after: window as expected, picture as expected, pointer as expected\n");
}

}  // namespace
