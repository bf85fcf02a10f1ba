// Tests that read back what a display server's screen shows of the library's window: the
// tests' shared Xvfb under X11, or under Wayland the Xvfb that the test's weston draws its
// output on (DRELM_WESTON_STATE). Real input goes to the same X server.
#pragma once

#include <cstdlib>
#include <string>

#include "real_input.h"
#include "x11_input.h"

class ScreenTest : public RealInputTest {
protected:
    explicit ScreenTest(const char* video_driver)
        : RealInputTest(video_driver), wayland_(std::string(video_driver) == "wayland") {}

    void SetUp() override {
        if (wayland_) {
            x_display_ = use_test_compositor();
            screen_state_ = std::string(std::getenv("DRELM_WESTON_STATE")) + "/xvfb";
        } else {
            x_display_ = use_test_display();
            screen_state_ = std::getenv("DRELM_XVFB_STATE");
        }
        ASSERT_FALSE(x_display_.empty());
        send_input_to(x_display_);
    }

    // The X display that the screen belongs to, and the state directory of its Xvfb.
    std::string x_display_;
    std::string screen_state_;

private:
    bool wayland_;
};
