// Events and input queries with real keyboard and pointer input: xdotool drives the
// library's window on the test X server, and the library answers through SDL's x11 driver.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "real_input.h"
#include "support.h"
#include "x11_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWaitLimit = 10s;
constexpr int kWidth = 200;
constexpr int kHeight = 150;
// Where the pointer rests once the window is ready; every motion a test makes goes elsewhere,
// so that X reports it.
constexpr int kParkX = 5;
constexpr int kParkY = 7;

std::string pixel(int n) {
    return std::to_string(n);
}

class RealInput : public RealInputTest {
protected:
    RealInput() : RealInputTest("x11") {}

    void SetUp() override {
        ASSERT_FALSE(use_test_display().empty());
        open_display(kWidth, kHeight, title_.c_str());
        wait_until_ready();
    }

    // Polls until SDL's pointer state shows x, y.
    void wait_for_pointer_at(float x, float y) {
        const Clock::time_point deadline = Clock::now() + scaled(kWaitLimit);
        float now_x = 0.0f;
        float now_y = 0.0f;
        while (SDL_GetMouseState(&now_x, &now_y), now_x != x || now_y != y) {
            ASSERT_LT(Clock::now(), deadline) << "pointer at " << now_x << "," << now_y << ", not " << x << "," << y;
            if (poll() == kNoEvent) {
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    void move_pointer(int x, int y) { xdotool({"mousemove", "--window", window_id_, pixel(x), pixel(y)}); }

    void expect_mouse_at(int x, int y) {
        EXPECT_EQ(call("getMousePos", {host_int(0)}).result, host_int(x));
        EXPECT_EQ(call("getMousePos", {host_int(1)}).result, host_int(y));
    }

    // getLastKey ignores its arguments; each call answers from the same stored event.
    void expect_last_key(int code) {
        const std::vector<std::vector<TarvelValue>> argument_sets = {
            {}, {}, {host_int(7)}, {host_string("a"), host_int(1)}, std::vector<TarvelValue>(8, host_string("x"))};
        for (const std::vector<TarvelValue>& args : argument_sets) {
            const CallOutcome key = call("getLastKey", args);
            EXPECT_EQ(key.result, host_int(code)) << args.size() << " arguments";
            EXPECT_EQ(key.out + key.err, "");
        }
        CapturedOutput output;
        EXPECT_EQ(lib().function("getLastKey")(nullptr, -1), host_int(code));
        EXPECT_EQ(output.out() + output.err(), "");
    }

    const std::string& window_id() const { return window_id_; }

private:
    // Without a window manager SDL gives its new window the keyboard focus itself. Input is
    // sent only once X has mapped the window, SDL has seen the focus arrive, the pointer
    // rests at the park pixel and the queue is empty, so that each test sees only the
    // events of its own input.
    void wait_until_ready() {
        SDL_Window* const window = library_window();
        ASSERT_NE(window, nullptr);
        const Clock::time_point deadline = Clock::now() + scaled(kWaitLimit);
        while (window_id_.empty() || SDL_GetKeyboardFocus() != window) {
            ASSERT_LT(Clock::now(), deadline) << "window not mapped and focused; X id '" << window_id_ << "'";
            drain();
            if (window_id_.empty()) {
                window_id_ = find_mapped_window(title_);
            }
            std::this_thread::sleep_for(1ms);
        }
        // Two moves, so that X reports a motion even when the pointer already rests there.
        move_pointer(kParkX + 1, kParkY + 1);
        move_pointer(kParkX, kParkY);
        wait_for_pointer_at(kParkX, kParkY);
        drain();
    }

    const std::string title_ = "drelm input " + std::to_string(getpid());
    std::string window_id_;
};

struct KeyCase {
    const char* key;  // xdotool's name of the key
    SDL_Keycode code;
};

class RealInputKey : public RealInput, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RealInputKey, PressAndReleaseGiveTheKeyCodeUntilAMotionIsTaken) {
    const KeyCase& c = GetParam();
    xdotool({"key", "--window", window_id(), c.key});
    ASSERT_EQ(next_input(), 1);
    expect_last_key(static_cast<int>(c.code));
    ASSERT_EQ(next_input(), 2);
    expect_last_key(static_cast<int>(c.code));

    move_pointer(kParkX + 20, kParkY + 10);
    ASSERT_EQ(next_input(), 5);
    expect_last_key(-1);
}

INSTANTIATE_TEST_SUITE_P(Keys, RealInputKey,
                         ::testing::Values(KeyCase{"a", SDLK_A}, KeyCase{"Escape", SDLK_ESCAPE}, KeyCase{"F1", SDLK_F1},
                                           KeyCase{"Left", SDLK_LEFT}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.key); });

TEST_F(RealInput, MotionGivesTheExactPixelAndButtonsGivePressAndRelease) {
    move_pointer(137, 91);
    ASSERT_EQ(next_input(), 5);
    expect_mouse_at(137, 91);

    xdotool({"click", "1"});
    EXPECT_EQ(next_input(), 3);
    EXPECT_EQ(next_input(), 4);
    expect_mouse_at(137, 91);

    move_pointer(kWidth - 1, kHeight - 1);
    ASSERT_EQ(next_input(), 5);
    expect_mouse_at(kWidth - 1, kHeight - 1);
}

TEST_F(RealInput, LastKeyOutlivesCleanupUntilTheNextPoll) {
    xdotool({"key", "--window", window_id(), "a"});
    ASSERT_EQ(next_input(), 1);
    ASSERT_EQ(next_input(), 2);

    EXPECT_EQ(call("cleanup").result, host_int(0));
    open_display(90, 70, "drelm input reopened");
    expect_last_key(SDLK_A);

    // The new window announces itself with events of its own; taking one replaces the record.
    const Clock::time_point deadline = Clock::now() + scaled(kWaitLimit);
    int code = poll();
    while (code == kNoEvent && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        code = poll();
    }
    ASSERT_NE(code, kNoEvent) << "the reopened window sent no event";
    EXPECT_NE(code, 1);
    EXPECT_NE(code, 2);
    expect_last_key(-1);
}

TEST_F(RealInput, WindowSizeIsTheRequestedOneEvenAfterXResizesTheWindow) {
    xdotool({"windowsize", window_id(), "300", "220"});
    const Clock::time_point deadline = Clock::now() + scaled(kWaitLimit);
    int w = 0;
    int h = 0;
    while (SDL_GetWindowSize(library_window(), &w, &h), w != 300 || h != 220) {
        ASSERT_LT(Clock::now(), deadline) << "SDL still reports " << w << "x" << h;
        if (poll() == kNoEvent) {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_EQ(call("getWindowSize", {host_int(0)}).result, host_int(kWidth));
    EXPECT_EQ(call("getWindowSize", {host_int(1)}).result, host_int(kHeight));

    EXPECT_EQ(call("cleanup").result, host_int(0));
    open_display(90, 70, "drelm input reopened");
    EXPECT_EQ(call("getWindowSize", {host_int(0)}).result, host_int(90));
    EXPECT_EQ(call("getWindowSize", {host_int(1)}).result, host_int(70));
}

struct FractionCase {
    float x;
    float y;
    int expected_x;
    int expected_y;
};

// Pointer positions from X are whole pixels. In relative mouse mode SDL keeps a warp's
// position as given, fractions and negative values included, which is how the pointer
// state gets a fraction here.
class RealInputFraction : public RealInput, public ::testing::WithParamInterface<FractionCase> {};

TEST_P(RealInputFraction, PositionIsTruncatedTowardZero) {
    const FractionCase& c = GetParam();
    SDL_Window* const window = library_window();
    ASSERT_TRUE(SDL_SetWindowRelativeMouseMode(window, true)) << SDL_GetError();
    SDL_WarpMouseInWindow(window, c.x, c.y);
    float x = 0.0f;
    float y = 0.0f;
    SDL_GetMouseState(&x, &y);
    ASSERT_EQ(x, c.x);
    ASSERT_EQ(y, c.y);
    expect_mouse_at(c.expected_x, c.expected_y);
}

INSTANTIATE_TEST_SUITE_P(Positions, RealInputFraction,
                         ::testing::Values(FractionCase{99.75f, 20.75f, 99, 20}, FractionCase{-0.5f, -0.75f, 0, 0},
                                           FractionCase{-1.25f, 149.5f, -1, 149}, FractionCase{0.25f, 1.999f, 0, 1}));

}  // namespace
