// The library on a Wayland compositor, through SDL's wayland driver with no X display in
// its environment: opening and closing, drawing and presenting, and real keyboard and
// pointer input. The input goes to the X server under the compositor (keys through XTEST, the
// pointer from xdotool), whose X11 back end hands it on to the library's window as Wayland input.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "real_input.h"
#include "support.h"
#include "x11_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWaitLimit = 10s;
// The compositor's output is exactly this size, so a window of this size covers it and a
// pixel of the X screen is the same pixel of the window.
constexpr int kWidth = DRELM_WAYLAND_WIDTH;
constexpr int kHeight = DRELM_WAYLAND_HEIGHT;
// Where the pointer rests once the window is ready; every motion a test makes goes elsewhere.
constexpr int kParkX = 5;
constexpr int kParkY = 7;

class Wayland : public RealInputTest {
protected:
    Wayland() : RealInputTest("wayland") {}

    void SetUp() override {
        const std::string x_display = use_test_compositor();
        ASSERT_FALSE(x_display.empty());
        send_input_to(x_display);
    }

    void expect_call(const char* name, std::vector<TarvelValue> args, const TarvelValue& expected) {
        const CallOutcome outcome = call(name, std::move(args));
        EXPECT_EQ(outcome.result, expected) << name;
        EXPECT_EQ(outcome.out + outcome.err, "") << name;
    }

};

TEST_F(Wayland, OpensOnTheCompositorAndClosesAndReopens) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open_display(kWidth, kHeight, "drelm wayland");
        EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "wayland");
        ASSERT_NE(library_window(), nullptr);
        expect_call("getWindowSize", ints({0}), host_int(kWidth));
        expect_call("getWindowSize", ints({1}), host_int(kHeight));
        expect_call("cleanup", {}, host_int(0));
        EXPECT_EQ(library_window(), nullptr);
        const CallOutcome closed = call("renderFrame");
        EXPECT_EQ(closed.out, "Cannot render frame, please run !drelm:initSDL first\n");
    }
}

TEST_F(Wayland, DrawingReachesTheFrameAndPresentingKeepsTheDisplayOpen) {
    open_display(kWidth, kHeight, "drelm wayland drawing");
    const std::uint32_t background = rgba(0, 0, 96);
    const std::uint32_t ink = rgba(200, 120, 40);
    for (int frame_number = 0; frame_number < 3; ++frame_number) {
        SCOPED_TRACE(frame_number);
        expect_call("clearRenderer", ints({0, 0, 96}), host_int(0));
        const int left = 10 + frame_number * 100;
        expect_call("drawRect", ints({left, 20, 30, 40, 200, 120, 40}), host_int(0));
        expect_call("setPixel", ints({kWidth - 1, kHeight - 1, 200, 120, 40}), host_int(0));
        const Frame frame = read_frame();
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        EXPECT_EQ(frame.count(ink), 30u * 40u + 1u);
        EXPECT_EQ(frame.count(background), static_cast<std::size_t>(kWidth) * kHeight - 30u * 40u - 1u);
        EXPECT_EQ(frame.at(left, 20), ink);
        EXPECT_EQ(frame.at(left + 29, 59), ink);
        EXPECT_EQ(frame.at(left + 30, 59), background);
        EXPECT_EQ(frame.at(kWidth - 1, kHeight - 1), ink);
        expect_call("renderFrame", {}, host_int(0));
        drain();
    }
    expect_call("cleanup", {}, host_int(0));
}

// A compositor that is not there: the socket name leads nowhere in the private runtime
// directory. SDL may fail as it starts or as it makes the window, depending on when it
// notices; either way one line says so and the display stays closed.
TEST_F(Wayland, NoCompositorFailsWithOneLineAndLeavesTheDisplayClosed) {
    setenv("WAYLAND_DISPLAY", ("drelm-no-compositor-" + std::to_string(getpid())).c_str(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const CallOutcome opened = call("initSDL", {host_string("drelm"), host_int(kWidth), host_int(kHeight)});
        EXPECT_EQ(opened.result, host_int(1));
        const bool init_failed = opened.out.rfind("SDL could not initialize! SDL Error: ", 0) == 0;
        const bool window_failed = opened.out.rfind("Window could not be created! SDL Error: ", 0) == 0;
        EXPECT_TRUE(init_failed || window_failed) << opened.out;
        EXPECT_EQ(opened.out.find('\n'), opened.out.size() - 1) << opened.out;
        EXPECT_EQ(opened.err, "");
        EXPECT_EQ(library_window(), nullptr);
        const CallOutcome frame = call("renderFrame");
        EXPECT_EQ(frame.out, "Cannot render frame, please run !drelm:initSDL first\n");
    }
}

// Input through the compositor. The kiosk shell gives the window the keyboard focus once it
// is shown, which a Wayland window is once it has presented a frame. Weston's X11 back end
// moves its pointer by the steps the X pointer makes, from wherever its own pointer started,
// and stops it at the output's edges. So before a test's own input the pointer is sent to
// the origin (which ends any lead of the X pointer), to the far corner (which ends any lag)
// and back, which leaves the two exactly together.
class WaylandInput : public Wayland {
protected:
    void SetUp() override {
        Wayland::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        open_display(kWidth, kHeight, ("drelm wayland input " + std::to_string(getpid())).c_str());
        wait_until_ready();
    }

    void wait_for_pointer_at(int x, int y) {
        float now_x = 0.0f;
        float now_y = 0.0f;
        if (!pointer_reaches(x, y, Clock::now() + scaled(kWaitLimit))) {
            SDL_GetMouseState(&now_x, &now_y);
            ADD_FAILURE() << "pointer at " << now_x << "," << now_y << ", not " << x << "," << y;
        }
    }

    void move_pointer(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

    void align_pointer() {
        move_pointer(0, 0);
        move_pointer(kWidth - 1, kHeight - 1);
        move_pointer(kParkX, kParkY);
    }

    void expect_mouse_at(int x, int y) {
        expect_call("getMousePos", ints({0}), host_int(x));
        expect_call("getMousePos", ints({1}), host_int(y));
    }

private:
    // SDL drops a click that comes within a few milliseconds of the keyboard focus; the
    // pointer moves below take longer than that, and their events are polled meanwhile.
    void wait_until_ready() {
        SDL_Window* const window = library_window();
        ASSERT_NE(window, nullptr);
        const Clock::time_point deadline = Clock::now() + scaled(kWaitLimit);
        while (SDL_GetKeyboardFocus() != window) {
            ASSERT_LT(Clock::now(), deadline) << "the compositor gave the window no keyboard focus";
            expect_call("renderFrame", {}, host_int(0));
            drain();
            std::this_thread::sleep_for(1ms);
        }
        // Motion that weston takes before the window is shown on its output moves its pointer
        // without reaching the window, so the round trip is repeated until one arrives.
        while (align_pointer(), !pointer_reaches(kParkX, kParkY, Clock::now() + 500ms)) {
            float x = 0.0f;
            float y = 0.0f;
            SDL_GetMouseState(&x, &y);
            ASSERT_LT(Clock::now(), deadline) << "no pointer motion reached the window; pointer at " << x << "," << y
                                              << (SDL_GetMouseFocus() == window ? ", over the window" : ", not over the window");
        }
        drain();
    }
};

struct KeyCase {
    const char* key;  // X's name of the key's keysym
    int code;
};

class WaylandKey : public WaylandInput, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WaylandKey, PressAndReleaseGiveTheKeyCode) {
    const KeyCase& c = GetParam();
    press_keys({c.key});
    ASSERT_EQ(next_input(), 1);
    expect_call("getLastKey", {}, host_int(c.code));
    ASSERT_EQ(next_input(), 2);
    expect_call("getLastKey", {}, host_int(c.code));

    move_pointer(kParkX + 20, kParkY + 10);
    ASSERT_EQ(next_input(), 5);
    expect_call("getLastKey", {}, host_int(-1));
}

INSTANTIATE_TEST_SUITE_P(Keys, WaylandKey, ::testing::Values(KeyCase{"a", 97}, KeyCase{"Escape", 27}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.key); });

TEST_F(WaylandInput, MotionGivesTheExactPixelAndButtonsGivePressAndRelease) {
    const struct {
        int x;
        int y;
    } spots[] = {{137, 91}, {kWidth - 1, kHeight - 1}, {0, 0}, {kWidth / 2, kHeight - 2}};
    for (const auto& spot : spots) {
        SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
        move_pointer(spot.x, spot.y);
        wait_for_pointer_at(spot.x, spot.y);
        expect_mouse_at(spot.x, spot.y);
        drain();

        xdotool({"click", "1"});
        EXPECT_EQ(next_input(), 3);
        EXPECT_EQ(next_input(), 4);
        expect_mouse_at(spot.x, spot.y);
    }
}

}  // namespace
