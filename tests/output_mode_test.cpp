// An output that changes its mode while a script draws, as a monitor switched to another
// resolution does: weston's X11 back end gives its output the size of its X window, so
// resizing that window on the X server under the compositor changes the output's mode, and
// the kiosk shell fits the script's window to the output each time. The output grows to
// 1000x1500 and shrinks back to 640x480, round after round; the picture drawn after that is
// read back from the screen of that X server. It runs in a child process: the change back to
// the smaller mode ended the process with SIGFPE, a division by zero in SDL 3.2.10's Wayland
// output handling. Each time the window is back at its own size, the script presents once
// with nothing drawn since the frame drawn at the larger size: without the drawing that the
// library adds to such a present (canvas.cpp), Mesa 22.3 copied the larger frame into the
// smaller buffer, past its end: SIGSEGV.
// The compositor is one of this test's own, since it changes the output under every client.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "child_process.h"
#include "demo_support.h"
#include "real_input.h"
#include "support.h"
#include "x11_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = DRELM_WAYLAND_WIDTH;
constexpr int kHeight = DRELM_WAYLAND_HEIGHT;
constexpr int kGrownWidth = 1000;
constexpr int kGrownHeight = 1500;
constexpr auto kDeadline = 60s;
constexpr auto kChangeLimit = 15s;
// Rounds of growing and shrinking back: the copy past the smaller buffer ended the process
// in the first round in 4 runs of 5, and within two in each of 80 runs.
constexpr int kRounds = 4;

// Screen colours, 0xRRGGBB: the background before and after the changes, and the ink of
// the top left quarter of the canvas.
constexpr std::uint32_t kBefore = 0x000060;
constexpr std::uint32_t kAfter = 0x206040;
constexpr std::uint32_t kInk = 0xC82828;

// The Debian 12 backport that scripts/setup builds carries the fix from its local revision
// 2 on (versions ending in ~bpo12+2); SDL 3.4 does not crash there (seen with 3.4.18).
constexpr int kFixedBackportRevision = 2;

class WaylandOutputMode : public RealInputTest {
protected:
    WaylandOutputMode() : RealInputTest("wayland") {}

    void SetUp() override {
        const std::string lacking =
            sdl_lacking_fix(kFixedBackportRevision, "ends the process with SIGFPE when an output changes to a lower mode");
        if (!lacking.empty()) {
            GTEST_SKIP() << lacking;
        }
        const std::string x_display = use_test_compositor();
        ASSERT_FALSE(x_display.empty());
        send_input_to(x_display);
        screen_state_ = std::string(std::getenv("DRELM_WESTON_STATE")) + "/xvfb";
    }

    void draw_scene(std::uint32_t background) {
        expect_zero("clearRenderer", ints({static_cast<std::int32_t>(background >> 16),
                                           static_cast<std::int32_t>((background >> 8) & 0xFF),
                                           static_cast<std::int32_t>(background & 0xFF)}));
        expect_zero("drawRect", ints({0, 0, kWidth / 2, kHeight / 2, 0xC8, 0x28, 0x28}));
        expect_zero("renderFrame");
    }

    // In the child: gives the compositor's output w x h and takes the events, drawing frames
    // between them when asked to, until the kiosk shell has fitted the window to it or the
    // time is up; one line on the size the window has then. weston 10's X11 back end now and
    // then misses a change of its X window that comes while it is still taking the last one,
    // and keeps its mode (the window kept its size for good in one run of five of these
    // rounds on two cores); asked for the size that the X window has already, the X server
    // tells it nothing. So while the window does not have the size, every other second asks
    // for one row less.
    void change_output(const std::string& output_window, int w, int h, const char* label, bool drawing) {
        const Clock::time_point deadline = Clock::now() + scaled(kChangeLimit);
        Clock::time_point next_request = Clock::now();
        int requests = 0;
        int given_w = 0;
        int given_h = 0;
        while (true) {
            if (Clock::now() >= next_request) {
                const int asked_h = requests++ % 2 == 0 ? h : h - 1;
                xdotool({"windowsize", output_window, std::to_string(w), std::to_string(asked_h)});
                next_request = Clock::now() + 1s;
            }
            drain();
            if (drawing) {
                draw_scene(kBefore);
            }
            SDL_GetWindowSizeInPixels(library_window(), &given_w, &given_h);
            if ((given_w == w && given_h == h) || Clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::printf("%s: window %dx%d\n", label, given_w, given_h);
    }

    // In the child: draws the scene on the new background until the screen shows it, or
    // the time is up; one line on what it shows.
    void report_picture() {
        const Clock::time_point deadline = Clock::now() + scaled(kChangeLimit);
        std::size_t wrong = 0;
        std::string first_wrong;
        do {
            drain();
            draw_scene(kAfter);
            const Image screen = read_x_screen(screen_state_);
            wrong = 0;
            first_wrong.clear();
            for (int y = 0; y < kHeight && y < screen.height; ++y) {
                for (int x = 0; x < kWidth && x < screen.width; ++x) {
                    const std::uint32_t expected = x < kWidth / 2 && y < kHeight / 2 ? kInk : kAfter;
                    const std::uint32_t seen = screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
                    if (seen != expected && wrong++ == 0) {
                        char text[64];
                        std::snprintf(text, sizeof text, "%06X at %d,%d", seen, x, y);
                        first_wrong = text;
                    }
                }
            }
            if (screen.width < kWidth || screen.height < kHeight) {
                wrong = static_cast<std::size_t>(kWidth) * kHeight;
                first_wrong = "a screen of " + std::to_string(screen.width) + "x" + std::to_string(screen.height);
            }
            if (wrong != 0) {
                std::this_thread::sleep_for(20ms);
            }
        } while (wrong != 0 && Clock::now() < deadline);
        if (wrong == 0) {
            std::printf("picture as expected\n");
        } else {
            std::printf("picture: %zu pixels wrong, the first %s\n", wrong, first_wrong.c_str());
        }
    }

    // In the child: the whole run, one line for each step.
    void run() {
        const CallOutcome opened = call("initSDL", {host_string("drelm modes"), host_int(kWidth), host_int(kHeight)});
        std::printf("initSDL: %s out '%s' err '%s'\n", describe(opened.result).c_str(), opened.out.c_str(),
                    opened.err.c_str());
        if (!(opened.result == host_int(0))) {
            return;
        }
        // The compositor draws the pointer into the screen that the picture is read from.
        SDL_HideCursor();
        // weston's X11 back end names its window's class so; it is the only window there.
        const ToolRun found = run_xdotool({"search", "--onlyvisible", "--class", "^Weston Compositor$"});
        const std::string output_window = found.out.substr(0, found.out.find('\n'));
        if (found.exit_code != 0 || output_window.empty()) {
            std::printf("no window of weston's on its X server\n");
            return;
        }
        for (int round = 0; round < kRounds; ++round) {
            change_output(output_window, kGrownWidth, kGrownHeight, "grown", true);
            change_output(output_window, kWidth, kHeight, "back", false);
            expect_zero("renderFrame");
        }
        report_picture();
        expect_zero("cleanup");
    }

private:
    std::string screen_state_;
};

TEST_F(WaylandOutputMode, SurvivesAChangeToALowerModeAndKeepsDrawing) {
    const ChildOutcome child = run_in_child([this] { run(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    std::string rounds;
    for (int round = 0; round < kRounds; ++round) {
        rounds += "grown: window " + std::to_string(kGrownWidth) + "x" + std::to_string(kGrownHeight) +
                  "\nback: window " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "\n";
    }
    EXPECT_EQ(child.report, "initSDL: INT 0 out '' err ''\n" + rounds + "picture as expected\n");
}

}  // namespace
