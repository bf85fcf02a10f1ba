// The demo program in a window on the test X server, driven with real key presses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "demo_support.h"
#include "support.h"
#include "x11_input.h"

namespace {

using namespace std::chrono_literals;

// What a shell command printed, with the trailing newline removed.
std::string shell_output(const std::string& command) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 256> buffer{};
    while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        text += buffer.data();
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

class DemoUnderX11 : public ::testing::Test {
protected:
    DemoUnderX11() {
        use_test_display();
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
    }

    // Starts the demo, waits until its window is shown and gives it the keyboard focus,
    // presses the keys, and returns its last frame once it has ended by itself.
    Image run_pressing(const std::vector<std::string>& keys) {
        const std::string png = temporary_path("x11-scene.png");
        DemoProcess demo({"--screenshot", png});
        const std::string timeout = "timeout " + std::to_string(scaled(15s).count()) + " ";
        const std::string window = shell_output(timeout + "xdotool search --sync --onlyvisible --name '^drelm demo$' | head -n 1");
        if (window.empty()) {
            ADD_FAILURE() << "the demo's window did not appear";
            return {};
        }
        EXPECT_EQ(demo.wait_for_exit(300ms), std::nullopt) << "the demo ended before it was asked to";
        EXPECT_EQ(std::system((timeout + "xdotool windowfocus --sync " + window).c_str()), 0);
        press_keys(keys);
        return last_frame_after_quit(demo, png);
    }
};

TEST_F(DemoUnderX11, EscapeEndsItWithStatusZeroAfterDrawingTheLastFrame) {
    const Image last = run_pressing({"Escape"});
    EXPECT_EQ(last.width, 640);
    EXPECT_EQ(last.height, 480);
    EXPECT_GT(distinct_colours(last), 100u);
}

TEST_F(DemoUnderX11, SpaceChangesTheSky) {
    const std::uint32_t first_sky = sky_colour(run_pressing({"Escape"}));
    const std::uint32_t next_sky = sky_colour(run_pressing({"space", "Escape"}));
    EXPECT_NE(first_sky, next_sky);
}

}  // namespace
