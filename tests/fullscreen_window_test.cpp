// A window that the stacking window manager openbox makes fullscreen from outside the
// script (wmctrl), and then not fullscreen again (see fixtures/openbox.sh): the picture and
// the pointer follow the window's real drawable area before, during and after, as the X
// server gives it, and the window keeps the size hints of a window of fixed size after. Each
// case runs in a child process; the picture is read back from the X server's screen, not
// from the library's renderer.
#include <cstdio>
#include <string>
#include <thread>

#include "child_process.h"
#include "window_screen.h"

// Last: Xlib defines macros such as None and Bool that break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDeadline = 120s;
constexpr auto kStateLimit = 15s;

struct FullscreenCase {
    const char* label;
    int width;
    int height;
    // Whether the script polls while the window is fullscreen. Otherwise the window enters
    // and leaves fullscreen while SDL reads the X server's events, as it does in a pollEvent
    // that takes an event queued before them, and the script polls only once it has left.
    bool polled_in_between;
};

class FullscreenWindow : public WindowScreenTest, public ::testing::WithParamInterface<FullscreenCase> {
protected:
    static bool set_fullscreen(bool on) {
        const std::string state = std::string(on ? "add" : "remove") + ",fullscreen";
        const ChildOutcome run =
            run_program({"/usr/bin/env", "wmctrl", "-i", "-r", x_window_id(), "-b", state}, scaled(10s));
        return run.ending == "exited 0";
    }

    // Until SDL has the window in or out of fullscreen, reading the X server's events with
    // pollEvent, or without a poll where the case has none.
    bool wait_for_fullscreen(bool on) {
        const Clock::time_point deadline = Clock::now() + scaled(kStateLimit);
        while (((SDL_GetWindowFlags(library_window()) & SDL_WINDOW_FULLSCREEN) != 0) != on) {
            if (Clock::now() >= deadline) {
                std::printf("SDL did not see the window %s fullscreen\n", on ? "enter" : "leave");
                return false;
            }
            if (GetParam().polled_in_between) {
                drain();
            } else {
                SDL_PumpEvents();
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The size hints that SDL gives a window that is not resizable: its minimum and maximum
    // both the canvas's size. Without them openbox lets any client resize the window
    // (wmctrl -e 0,-1,-1,800,600 does).
    std::string size_hints() const {
        const SDL_PropertiesID properties = SDL_GetWindowProperties(library_window());
        auto* display =
            static_cast<Display*>(SDL_GetPointerProperty(properties, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
        const auto x_window = static_cast<Window>(std::stoul(x_window_id()));
        XSizeHints hints{};
        long supplied = 0;
        if (display == nullptr || XGetWMNormalHints(display, x_window, &hints, &supplied) == 0) {
            return "unreadable";
        }
        const bool fixed = (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
                           hints.min_width == canvas_width_ && hints.max_width == canvas_width_ &&
                           hints.min_height == canvas_height_ && hints.max_height == canvas_height_;
        if (fixed) {
            return "fixed";
        }
        const auto size = [&](long flag, int w, int h) {
            return (hints.flags & flag) != 0 ? std::to_string(w) + "x" + std::to_string(h) : std::string("none");
        };
        return "minimum " + size(PMinSize, hints.min_width, hints.min_height) + ", maximum " +
               size(PMaxSize, hints.max_width, hints.max_height);
    }

    // One line: the window's size, and the picture and the pointer where the window lies on
    // the screen, whose pixels alone can be read back.
    void report(const char* step, int w, int h) {
        const bool size_as_expected = wait_for_window_size(w, h);
        const Box window = window_box();
        std::string line = std::string(step) + ": window " +
                           (size_as_expected ? "as expected"
                                             : std::to_string(window.width()) + "x" + std::to_string(window.height()));
        if (w <= DRELM_SCREEN_WIDTH && h <= DRELM_SCREEN_HEIGHT) {
            line += ", picture " + picture() + ", pointer " + pointer();
        }
        std::printf("%s\n", line.c_str());
    }

    void run() {
        const FullscreenCase& c = GetParam();
        open_canvas(c.width, c.height, "drelm fullscreen");
        report("as opened", c.width, c.height);
        if (!set_fullscreen(true)) {
            std::printf("wmctrl failed\n");
        }
        wait_for_fullscreen(true);
        if (c.polled_in_between) {
            report("fullscreen", DRELM_SCREEN_WIDTH, DRELM_SCREEN_HEIGHT);
        }
        if (!set_fullscreen(false)) {
            std::printf("wmctrl failed\n");
        }
        // The X server may show the window at its old size before SDL has read that it left
        // fullscreen, and set its size hints again.
        wait_for_fullscreen(false);
        report("after", c.width, c.height);
        std::printf("size hints %s\n", size_hints().c_str());
        call("cleanup");
    }

    static std::string expected_report() {
        const FullscreenCase& c = GetParam();
        const bool on_screen = c.width <= DRELM_SCREEN_WIDTH && c.height <= DRELM_SCREEN_HEIGHT;
        const std::string seen = on_screen ? ", picture as expected, pointer as expected" : "";
        std::string expected = "as opened: window as expected" + seen + "\n";
        if (c.polled_in_between) {
            expected += "fullscreen: window as expected, picture as expected, pointer as expected\n";
        }
        return expected + "after: window as expected" + seen + "\nsize hints fixed\n";
    }
};

// Under openbox SDL 3.2 took the screen's size for a window that stayed 320x240: it showed
// the bottom left corner of a frame of 1280x1024, and getMousePos was off by 4, for the
// life of the window.
TEST_P(FullscreenWindow, FollowsTheWindowInAndOutOfFullscreen) {
    const ChildOutcome child = run_in_child([this] { run(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, expected_report());
}

// Larger than the screen: a window whose fixed minimum stays in its hints is kept at that
// size by openbox while SDL takes the screen's. Fullscreen and back before a poll: SDL kept
// 1280x1024 for a window of 320x240 when the window was let fill the screen only once the
// script polled the event, by then too late; let fill the screen at that poll, the window
// kept no fixed size after.
INSTANTIATE_TEST_SUITE_P(X11, FullscreenWindow,
                         ::testing::Values(FullscreenCase{"Polled in between", 320, 240, true},
                                           FullscreenCase{"Larger than the screen", 1600, 1200, true},
                                           FullscreenCase{"In and out before a poll", 320, 240, false}),
                         [](const ::testing::TestParamInfo<FullscreenCase>& info) {
                             return test_name(info.param.label);
                         });

}  // namespace
