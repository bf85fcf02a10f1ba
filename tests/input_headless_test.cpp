// pollEvent, getLastKey, getMousePos and getWindowSize on SDL's offscreen driver: event
// classification of events pushed into SDL's queue, the empty queue, selectors and
// argument checks. Real keyboard and pointer input is in input_test.cpp.
#include <chrono>
#include <string>

#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNoEvent = -1;

struct Arguments {
    const char* label;
    std::vector<TarvelValue> values;
    bool null_vector = false;  // called with a null vector and a count of -1
};

// pollEvent and getLastKey take no arguments and must not look at what they are given.
const std::vector<Arguments> kIgnoredArguments = {
    {"none", {}},
    {"one integer", {host_int(3)}},
    {"two strings", {host_string("a"), host_string("b")}},
    {"eight integers", std::vector<TarvelValue>(8, host_int(-1))},
    {"null vector", {}, true},
};

class InputQueries : public LibraryTest {
protected:
    CallOutcome call_with(const char* name, const Arguments& args) {
        TarvelScriptFunction function = lib().function(name);
        std::vector<TarvelValue> values = args.values;
        CapturedOutput output;
        const TarvelValue result = args.null_vector ? function(nullptr, -1) : function(values.data(), static_cast<int>(values.size()));
        return {result, output.out(), output.err()};
    }

    // One pollEvent; it never writes anything while the display is open.
    int poll(const Arguments& args = kIgnoredArguments.front()) {
        const CallOutcome polled = call_with("pollEvent", args);
        EXPECT_EQ(polled.out + polled.err, "") << args.label;
        EXPECT_EQ(polled.result.type, TARVEL_INT) << args.label;
        return polled.result.data.int_val;
    }

    // Takes the window's own events until the queue is empty.
    void drain() {
        while (poll() != kNoEvent) {
        }
    }

    // The code of the next event. Right after a drain SDL may end one more poll loop at its
    // sentinel before it hands out an event pushed since, so empty answers come first.
    int next_event(const Arguments& args) {
        const Clock::time_point deadline = Clock::now() + scaled(std::chrono::seconds(5));
        int code = poll(args);
        while (code == kNoEvent && Clock::now() < deadline) {
            code = poll(args);
        }
        return code;
    }
};

TEST_F(InputQueries, LastKeyIsMinusOneBeforeAnyPoll) {
    open_display();
    for (const Arguments& args : kIgnoredArguments) {
        const CallOutcome key = call_with("getLastKey", args);
        EXPECT_EQ(key.result, host_int(-1)) << args.label;
        EXPECT_EQ(key.out + key.err, "") << args.label;
    }
}

TEST_F(InputQueries, EmptyQueueAnswersMinusOneSilently) {
    open_display();
    drain();
    for (const Arguments& args : kIgnoredArguments) {
        EXPECT_EQ(poll(args), kNoEvent) << args.label;
    }
}

struct PushedCase {
    const char* label;
    Uint32 type;
    int code;
};

class InputPushedEvent : public InputQueries, public ::testing::WithParamInterface<PushedCase> {};

TEST_P(InputPushedEvent, IsClassifiedWhateverArgumentsPollEventIsGiven) {
    const PushedCase& c = GetParam();
    open_display();
    drain();
    for (const Arguments& args : kIgnoredArguments) {
        SDL_Event pushed{};
        pushed.type = c.type;
        ASSERT_TRUE(SDL_PushEvent(&pushed)) << SDL_GetError();
        EXPECT_EQ(next_event(args), c.code) << args.label;
        EXPECT_EQ(poll(args), kNoEvent) << args.label << ": one event leaves the queue per call";
        EXPECT_EQ(call("getLastKey").result, host_int(-1));
    }
}

// Quit and the types next to the classified ones, which must not be taken for them.
INSTANTIATE_TEST_SUITE_P(Types, InputPushedEvent,
                         ::testing::Values(PushedCase{"Quit", SDL_EVENT_QUIT, 0}, PushedCase{"Terminating", SDL_EVENT_TERMINATING, 6},
                                           PushedCase{"KeymapChanged", SDL_EVENT_KEYMAP_CHANGED, 6},
                                           PushedCase{"MouseWheel", SDL_EVENT_MOUSE_WHEEL, 6}, PushedCase{"User", SDL_EVENT_USER, 6}),
                         [](const ::testing::TestParamInfo<PushedCase>& info) { return std::string(info.param.label); });

struct KeyCase {
    const char* label;
    Uint32 type;
    SDL_Keycode key;
    int code;
};

// A poll that finds the queue empty leaves SDL's own end-of-poll event in the record, so
// the last key is gone after it.
class InputLastKeyAfterEmptyPoll : public InputQueries, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(InputLastKeyAfterEmptyPoll, IsTheKeyUntilAPollFindsNothing) {
    const KeyCase& c = GetParam();
    open_display();
    drain();
    SDL_Event pushed{};
    pushed.type = c.type;
    pushed.key.key = c.key;
    ASSERT_TRUE(SDL_PushEvent(&pushed)) << SDL_GetError();
    ASSERT_EQ(next_event(kIgnoredArguments.front()), c.code);
    EXPECT_EQ(call("getLastKey").result, host_int(static_cast<std::int32_t>(c.key)));
    ASSERT_EQ(poll(), kNoEvent);
    for (const Arguments& args : kIgnoredArguments) {
        const CallOutcome key = call_with("getLastKey", args);
        EXPECT_EQ(key.result, host_int(-1)) << args.label;
        EXPECT_EQ(key.out + key.err, "") << args.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, InputLastKeyAfterEmptyPoll,
                         ::testing::Values(KeyCase{"PressOfA", SDL_EVENT_KEY_DOWN, SDLK_A, 1},
                                           KeyCase{"ReleaseOfEscape", SDL_EVENT_KEY_UP, SDLK_ESCAPE, 2}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.label); });

struct SelectorCase {
    const char* label;
    const char* function;
    std::vector<TarvelValue> args;
    TarvelValue result;
    const char* err;
};

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr float kPointerX = 12.75f;
constexpr float kPointerY = 34.25f;

// The offscreen driver cannot move a real pointer, so a warp sets SDL's pointer state
// directly, fraction included.
class InputSelector : public InputQueries, public ::testing::WithParamInterface<SelectorCase> {
protected:
    void SetUp() override {
        open_display(kWidth, kHeight);
        drain();
        int count = 0;
        SDL_Window** windows = SDL_GetWindows(&count);
        ASSERT_EQ(count, 1);
        SDL_WarpMouseInWindow(windows[0], kPointerX, kPointerY);
        SDL_free(windows);
        float x = 0.0f;
        float y = 0.0f;
        SDL_GetMouseState(&x, &y);
        ASSERT_EQ(x, kPointerX);
        ASSERT_EQ(y, kPointerY);
    }
};

TEST_P(InputSelector, PicksTheQuantityOrRefusesTheArguments) {
    const SelectorCase& c = GetParam();
    const CallOutcome outcome = call(c.function, c.args);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
}

const char* const kCountMessage = "Error: Expected at least 1 arguments, got 0\n";
const char* const kKindMessage = "Error: Argument 1 must be of type TARVEL_INT\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, InputSelector,
    ::testing::Values(
        SelectorCase{"Width", "getWindowSize", {host_int(0)}, host_int(kWidth), ""},
        SelectorCase{"Height", "getWindowSize", {host_int(1)}, host_int(kHeight), ""},
        SelectorCase{"SizeSelector2", "getWindowSize", {host_int(2)}, host_int(-1), ""},
        SelectorCase{"SizeSelectorMinus1", "getWindowSize", {host_int(-1)}, host_int(-1), ""},
        SelectorCase{"SizeIgnoresLaterArguments", "getWindowSize", {host_int(1), host_string("x"), host_int(0)}, host_int(kHeight), ""},
        SelectorCase{"SizeWithoutSelector", "getWindowSize", {}, failure_value(), kCountMessage},
        SelectorCase{"SizeStringSelector", "getWindowSize", {host_string("0")}, failure_value(), kKindMessage},
        SelectorCase{"MouseX", "getMousePos", {host_int(0)}, host_int(12), ""},
        SelectorCase{"MouseY", "getMousePos", {host_int(1)}, host_int(34), ""},
        SelectorCase{"MouseSelector2", "getMousePos", {host_int(2)}, host_int(-1), ""},
        SelectorCase{"MouseSelectorMinus1", "getMousePos", {host_int(-1)}, host_int(-1), ""},
        SelectorCase{"MouseIgnoresLaterArguments", "getMousePos", {host_int(0), host_string("x"), host_int(1)}, host_int(12), ""},
        SelectorCase{"MouseWithoutSelector", "getMousePos", {}, failure_value(), kCountMessage},
        SelectorCase{"MouseStringSelector", "getMousePos", {host_string("1")}, failure_value(), kKindMessage}),
    [](const ::testing::TestParamInfo<SelectorCase>& info) { return std::string(info.param.label); });

}  // namespace
