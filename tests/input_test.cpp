// Events and input queries with real keyboard and pointer input: key presses through XTEST
// and pointer moves and clicks from xdotool reach the library's window on the test X server,
// and the library answers through SDL's x11 driver.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    const char* key;  // X's name of the key's keysym
    SDL_Keycode code;
};

class RealInputKey : public RealInput, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RealInputKey, PressAndReleaseGiveTheKeyCodeUntilAMotionIsTaken) {
    const KeyCase& c = GetParam();
    press_keys({c.key});
    ASSERT_EQ(next_input(), 1);
    expect_last_key(static_cast<int>(c.code));
    ASSERT_EQ(next_input(), 2);
    expect_last_key(static_cast<int>(c.code));

    move_pointer(kParkX + 20, kParkY + 10);
    ASSERT_EQ(next_input(), 5);
    expect_last_key(-1);
}

// The codes as functions.md lists them for script authors, written out as numbers.
INSTANTIATE_TEST_SUITE_P(
    Keys, RealInputKey,
    ::testing::Values(KeyCase{"a", 97}, KeyCase{"z", 122}, KeyCase{"1", 49}, KeyCase{"space", 32},
                      KeyCase{"Return", 13}, KeyCase{"Escape", 27}, KeyCase{"BackSpace", 8}, KeyCase{"Tab", 9},
                      KeyCase{"Delete", 127}, KeyCase{"F1", 1073741882}, KeyCase{"F12", 1073741893},
                      KeyCase{"Right", 1073741903}, KeyCase{"Left", 1073741904}, KeyCase{"Down", 1073741905},
                      KeyCase{"Up", 1073741906}, KeyCase{"Insert", 1073741897}, KeyCase{"Home", 1073741898},
                      KeyCase{"Prior", 1073741899}, KeyCase{"End", 1073741901}, KeyCase{"Next", 1073741902},
                      KeyCase{"KP_Enter", 1073741912}, KeyCase{"KP_Add", 1073741911},
                      KeyCase{"KP_Subtract", 1073741910}, KeyCase{"KP_Multiply", 1073741909},
                      KeyCase{"KP_Divide", 1073741908}, KeyCase{"Shift_L", 1073742049},
                      KeyCase{"Control_L", 1073742048}, KeyCase{"Alt_L", 1073742050},
                      KeyCase{"Super_L", 1073742051}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.key); });

struct LayoutKeyCase {
    const char* layout;  // as setxkbmap takes it
    const char* key;     // X's name of the keysym on the key's first level in that layout
    SDL_Keycode code;
};

// The key codes on other keyboard layouts, which SDL 3 gives as docs/functions.md says: a
// key gives what it types without Shift, except that the number row gives its digits on a
// layout where they need Shift, such as the French one, and that a layout whose letters are
// not Latin, such as the Russian one, gives every key's code from the US layout instead.
// The X server's layout is set before the window opens, and set back after the test.
class RealInputLayout : public RealInput, public ::testing::WithParamInterface<LayoutKeyCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(use_test_display().empty());
        ASSERT_TRUE(read_layout(saved_layout_));
        ASSERT_EQ(run_tool("setxkbmap", {"-layout", GetParam().layout}).exit_code, 0);
        RealInput::SetUp();
    }

    void TearDown() override {
        if (!saved_layout_.empty()) {
            EXPECT_EQ(run_tool("setxkbmap", saved_layout_).exit_code, 0);
        }
    }

private:
    // setxkbmap's arguments that set the X server's layout again as it is now, from the
    // lines of setxkbmap -query ("rules:      evdev", "layout:     us", ...).
    static bool read_layout(std::vector<std::string>& arguments) {
        const ToolRun query = run_tool("setxkbmap", {"-query"});
        if (query.exit_code != 0) {
            return false;
        }
        arguments = {"-option", ""};
        std::istringstream lines(query.out);
        std::string name;
        std::string value;
        while (lines >> name >> value) {
            name.pop_back();
            arguments.insert(arguments.end(), {"-" + std::string(name == "options" ? "option" : name), value});
        }
        return true;
    }

    std::vector<std::string> saved_layout_;
};

TEST_P(RealInputLayout, PressGivesSDLsKeyCode) {
    press_keys({GetParam().key});
    ASSERT_EQ(next_input(), 1);
    EXPECT_EQ(call("getLastKey").result, host_int(static_cast<int>(GetParam().code)));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RealInputLayout,
    ::testing::Values(
        // French: the number row gives its digits, where it types & é " ' ( - è _ ç à.
        LayoutKeyCase{"fr", "ampersand", 49}, LayoutKeyCase{"fr", "eacute", 50}, LayoutKeyCase{"fr", "agrave", 48},
        // What the other keys type: AZERTY's letters, and ù, ) and , as they are.
        LayoutKeyCase{"fr", "a", 97}, LayoutKeyCase{"fr", "q", 113}, LayoutKeyCase{"fr", "m", 109},
        LayoutKeyCase{"fr", "ugrave", 249}, LayoutKeyCase{"fr", "parenright", 41}, LayoutKeyCase{"fr", "comma", 44},
        // Russian: the US layout's codes, letters and punctuation alike.
        LayoutKeyCase{"ru", "Cyrillic_ef", 97}, LayoutKeyCase{"ru", "Cyrillic_shorti", 113},
        LayoutKeyCase{"ru", "Cyrillic_zhe", 59}, LayoutKeyCase{"ru", "Cyrillic_ha", 91},
        LayoutKeyCase{"ru", "Cyrillic_io", 96}, LayoutKeyCase{"ru", "period", 47}, LayoutKeyCase{"ru", "1", 49}),
    [](const ::testing::TestParamInfo<LayoutKeyCase>& info) {
        return std::string(info.param.layout) + "_" + info.param.key;
    });

// Shift comes as a key of its own, and the letter keeps its lower-case code. xdotool
// presses Shift first; the order of the two releases is its own affair.
TEST_F(RealInput, ShiftedLetterGivesShiftAndTheLowerCaseCode) {
    constexpr int kShift = 1073742049;
    xdotool({"key", "--window", window_id(), "shift+a"});
    for (const int key : {kShift, 97}) {
        ASSERT_EQ(next_input(), 1);
        EXPECT_EQ(call("getLastKey").result, host_int(key));
    }
    std::multiset<std::int32_t> released;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(next_input(), 2);
        released.insert(call("getLastKey").result.data.int_val);
    }
    EXPECT_EQ(released, (std::multiset<std::int32_t>{kShift, 97}));
}

// Which button was pressed cannot be told: the right and the middle one give 3 and 4 like
// the left one. The wheel is no button: its turns come as other events (6) only.
TEST_F(RealInput, EveryButtonGivesPressAndReleaseAndTheWheelOnlyOtherEvents) {
    for (const char* button : {"1", "2", "3"}) {
        xdotool({"click", button});
        EXPECT_EQ(next_input(), 3) << "button " << button;
        EXPECT_EQ(next_input(), 4) << "button " << button;
    }
    xdotool({"click", "4"});
    xdotool({"click", "5"});
    // The motion after them marks the end of whatever the wheel sent.
    move_pointer(kParkX + 30, kParkY + 20);
    EXPECT_EQ(next_input(), 5);
}

// Once the pointer has left the window, with no button held, SDL keeps the last position,
// pulled in to the window's edge, and reports no motion until the pointer comes back.
TEST_F(RealInput, PointerThatLeftTheWindowStaysAtItsEdge) {
    move_pointer(kWidth + 25, 60);
    wait_for_pointer_at(kWidth - 1, 60);
    expect_mouse_at(kWidth - 1, 60);
    move_pointer(kWidth + 40, kHeight + 30);
    move_pointer(kParkX + 30, kParkY + 20);
    ASSERT_EQ(next_input(), 5);
    expect_mouse_at(kParkX + 30, kParkY + 20);
}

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
    press_keys({"a"});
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
