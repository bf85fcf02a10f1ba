// The demo program in a window on the test Wayland compositor, driven with real key presses
// sent through the X server under the compositor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "demo_support.h"
#include "support.h"
#include "x11_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDemoWidth = 640;
constexpr int kDemoHeight = 480;
// An empty output is one colour; the demo's scene has hundreds.
constexpr std::size_t kSceneColours = 100;

class DemoUnderWayland : public ::testing::Test {
protected:
    DemoUnderWayland() : x_display_(use_test_compositor()) {
        send_input_to(x_display_);
        setenv("SDL_VIDEO_DRIVER", "wayland", 1);
    }

    // What the compositor's output shows now, as its X11 back end has drawn it on the X screen.
    static Image screen() { return read_x_screen(std::string(std::getenv("DRELM_WESTON_STATE")) + "/xvfb"); }

    // Waits until the output shows the demo's scene, or no longer shows it.
    static bool wait_for_scene(bool shown) {
        const Clock::time_point deadline = Clock::now() + scaled(15s);
        while ((distinct_colours(screen()) > kSceneColours) != shown) {
            if (Clock::now() >= deadline || HasFailure()) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Starts the demo once the output is empty, waits until the compositor shows its window
    // (and so has given it the keyboard focus), presses the keys, and returns its last frame
    // once it has ended by itself.
    Image run_pressing(const std::vector<std::string>& keys) {
        if (!wait_for_scene(false)) {
            ADD_FAILURE() << "the output still shows a window from before";
            return {};
        }
        const std::string png = temporary_path("wayland-scene.png");
        DemoProcess demo({"--screenshot", png});
        if (!wait_for_scene(true)) {
            ADD_FAILURE() << "the compositor did not show the demo's window";
            return {};
        }
        const Image shown = screen();
        EXPECT_EQ(shown.width, kDemoWidth);
        EXPECT_EQ(shown.height, kDemoHeight);
        EXPECT_EQ(demo.wait_for_exit(300ms), std::nullopt) << "the demo ended before it was asked to";
        press_keys(keys);
        return last_frame_after_quit(demo, png);
    }

private:
    std::string x_display_;
};

TEST_F(DemoUnderWayland, EscapeEndsItWithStatusZeroAfterDrawingTheLastFrame) {
    const Image last = run_pressing({"Escape"});
    EXPECT_EQ(last.width, kDemoWidth);
    EXPECT_EQ(last.height, kDemoHeight);
    EXPECT_GT(distinct_colours(last), kSceneColours);
}

TEST_F(DemoUnderWayland, SpaceChangesTheSky) {
    const std::uint32_t first_sky = sky_colour(run_pressing({"Escape"}));
    const std::uint32_t next_sky = sky_colour(run_pressing({"space", "Escape"}));
    EXPECT_NE(first_sky, next_sky);
}

}  // namespace
