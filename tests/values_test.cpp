// The host boundary: argument-count and argument-kind checks, their messages on the
// real stderr descriptor, and the shape of the results.
#include <cstring>

#include "support.h"

namespace {

// The cast lets a test send codes the library's checks do not expect, such as 7. Everything not
// set here is zero.
TarvelValue kind(std::int32_t code, std::int32_t payload = 0) {
    TarvelValue value{};
    value.type = static_cast<TarvelValueType>(code);
    value.data.int_val = payload;
    return value;
}

// An integer record whose reserved bytes and upper payload bytes are all ones.
TarvelValue noisy_int(std::int32_t n) {
    TarvelValue value;
    // The fill comes first, so the two assignments below replace only the kind and the low payload
    // bytes and leave the rest as ones.
    std::memset(&value, 0xff, sizeof value);
    value.type = TARVEL_INT;
    value.data.int_val = n;
    return value;
}

// One refused call. label becomes the test's name, so it must be unique and alphanumeric; err is
// the complete expected stderr text, newline included.
struct CheckCase {
    const char* label;
    const char* function;
    std::vector<TarvelValue> args;
    bool open_first;
    const char* err;
};

// LibraryTest is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ArgumentChecks : public LibraryTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ArgumentChecks, FailWithOneMessageOnStderr) {
    const CheckCase& c = GetParam();
    // For functions that need a display, opening it first means the expected failure can only be
    // about the arguments.
    if (c.open_first) {
        open_display();
    }
    const CallOutcome outcome = call(c.function, c.args);
    EXPECT_EQ(outcome.result, failure_value());
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
}

// Every case below is refused, so only the kinds of these two values matter, not their payloads.
const TarvelValue s = host_string("text");
const TarvelValue i = host_int(1);

// The cases also fix the order of the checks. The count comes before the kinds: {i, s} for initSDL
// is wrong in both ways and reports only the count. Kinds are then checked from the left, numbered
// from 1, and the first wrong one is reported: strings at 2 and 4 of setPixel name argument 2.
INSTANTIATE_TEST_SUITE_P(
    Messages, ArgumentChecks,
    ::testing::Values(
        CheckCase{"DelayNoArguments", "delay", {}, false, "Error: Expected at least 1 arguments, got 0\n"},
        CheckCase{"DelayString", "delay", {s}, false, "Error: Argument 1 must be of type TARVEL_INT\n"},
        CheckCase{"DelayHostKind2", "delay", {kind(2)}, false, "Error: Argument 1 must be of type TARVEL_INT\n"},
        CheckCase{"DelayHostKind7", "delay", {kind(7)}, false, "Error: Argument 1 must be of type TARVEL_INT\n"},
        CheckCase{"InitTwoArguments", "initSDL", {s, i}, false, "Error: Expected at least 3 arguments, got 2\n"},
        CheckCase{"InitTooFewAndWrongKinds", "initSDL", {i, s}, false, "Error: Expected at least 3 arguments, got 2\n"},
        CheckCase{"InitIntTitle", "initSDL", {i, i, i}, false, "Error: Argument 1 must be of type TARVEL_STRING\n"},
        CheckCase{"InitFirstWrongKindOnly", "initSDL", {i, s, s}, false, "Error: Argument 1 must be of type TARVEL_STRING\n"},
        CheckCase{"InitStringWidth", "initSDL", {s, s, i}, false, "Error: Argument 2 must be of type TARVEL_INT\n"},
        CheckCase{"InitStringHeight", "initSDL", {s, i, s}, false, "Error: Argument 3 must be of type TARVEL_INT\n"},
        CheckCase{"InitHostKind2Height", "initSDL", {s, i, kind(2)}, false, "Error: Argument 3 must be of type TARVEL_INT\n"},
        CheckCase{"WindowSizeNoSelector", "getWindowSize", {}, true, "Error: Expected at least 1 arguments, got 0\n"},
        CheckCase{"PixelFourArguments", "setPixel", {i, i, i, i}, true, "Error: Expected at least 5 arguments, got 4\n"},
        CheckCase{"PixelStringsAt2And4", "setPixel", {i, s, i, s, i}, true, "Error: Argument 2 must be of type TARVEL_INT\n"},
        CheckCase{"PixelStringAt3", "setPixel", {i, i, s, i, i}, true, "Error: Argument 3 must be of type TARVEL_INT\n"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.label); });

class Boundary : public LibraryTest {};

TEST_F(Boundary, NegativeCountIsReportedAsGiven) {
    CapturedOutput output;
    // Calls the function directly, because a std::vector cannot express a count of -1. The message
    // must show it as signed, and the null vector must not be read.
    const TarvelValue result = lib().function("delay")(nullptr, -1);
    EXPECT_EQ(result, failure_value());
    EXPECT_EQ(output.err(), "Error: Expected at least 1 arguments, got -1\n");
}

TEST_F(Boundary, NullVectorWithCountZeroIsNotTouched) {
    CapturedOutput output;
    const TarvelValue result = lib().function("initSDL")(nullptr, 0);
    EXPECT_EQ(result, failure_value());
    EXPECT_EQ(output.err(), "Error: Expected at least 3 arguments, got 0\n");
    EXPECT_EQ(output.out(), "");
}

// What each function gives for a null vector with a count of 0 while the display is open,
// in the order called (cleanup last); initSDL is the case above, on a closed display. The
// functions that take no arguments give integers; the rest fail with the count message.
struct NullCallCase {
    const char* function;
    int needs;  // the count message's number, or 0 for an integer result
};

// cleanup has to stay last in the table, since it closes the display that the functions before it
// are meant to find open.
TEST_F(Boundary, EveryFunctionTakesNullArgumentsWithCountZero) {
    open_display();
    const NullCallCase cases[] = {
        {"renderFrame", 0}, {"pollEvent", 0},       {"getLastKey", 0},       {"getMousePos", 1},
        {"clearRenderer", 0}, {"setPixel", 5},      {"drawLine", 7},         {"drawRect", 7},
        {"drawRectOutline", 7}, {"drawCircle", 6},  {"getWindowSize", 1},    {"delay", 1},
        {"cleanup", 0},
    };
    for (const NullCallCase& c : cases) {
        // A new capture for each function keeps its messages apart from those of the others, so a
        // failure points to the right one.
        CapturedOutput output;
        const TarvelValue result = lib().function(c.function)(nullptr, 0);
        // For integer results just the kind is checked, not the value. Otherwise the number goes
        // into the message: setPixel with 5 must give "Expected at least 5 arguments, got 0".
        if (c.needs == 0) {
            EXPECT_EQ(result.type, TARVEL_INT) << c.function;
            EXPECT_EQ(output.err(), "") << c.function;
        } else {
            EXPECT_EQ(result, failure_value()) << c.function;
            EXPECT_EQ(output.err(), "Error: Expected at least " + std::to_string(c.needs) + " arguments, got 0\n")
                << c.function;
        }
        EXPECT_EQ(output.out(), "") << c.function;
    }
    // Shows that cleanup did its work with null arguments, rather than merely returning an
    // integer.
    EXPECT_EQ(library_window(), nullptr);
}

TEST_F(Boundary, ExtraArgumentsOfAnyKindAreIgnored) {
    // delay needs one argument. The string and the kinds 7 and 2 that follow would each be refused
    // in first place, so success shows that they are not checked.
    const CallOutcome outcome = call("delay", {host_int(0), host_string("x"), kind(7, 99), kind(2)});
    EXPECT_EQ(outcome.result, host_int(0));
    EXPECT_EQ(outcome.err, "");
}

TEST_F(Boundary, OnlyTheLowFourPayloadBytesAreRead) {
    // Read as 64 bits, 0 with all upper bytes set would be negative and refused.
    EXPECT_EQ(call("delay", {noisy_int(0)}).result, host_int(0));
    // Here every payload byte is ones, which is -1 at either width: a negative delay is refused
    // with the integer -1, not with a failure record.
    EXPECT_EQ(call("delay", {noisy_int(-1)}).result, host_int(-1));
    // Read as 64 bits, the width 40 would be -4294967256. Reading 40 and 30 back, through
    // selectors that are noisy too, shows that both sizes arrived intact.
    const CallOutcome opened = call("initSDL", {host_string("noisy"), noisy_int(40), noisy_int(30)});
    ASSERT_EQ(opened.result, host_int(0)) << opened.out;
    EXPECT_EQ(call("getWindowSize", {noisy_int(0)}).result, host_int(40));
    EXPECT_EQ(call("getWindowSize", {noisy_int(1)}).result, host_int(30));
}

// Separates three outcomes: success is integer 0, a refused value such as -5 is integer -1, and a
// missing argument is a failure record with payload 0.
TEST_F(Boundary, ResultsAreSixteenByteRecordsOfKind0Or2) {
    const CallOutcome ok = call("delay", {host_int(0)});
    const CallOutcome refused = call("delay", {host_int(-5)});
    const CallOutcome failed = call("delay", {});
    EXPECT_EQ(ok.result.type, TARVEL_INT);
    EXPECT_EQ(ok.result.data.int_val, 0);
    EXPECT_EQ(refused.result.type, TARVEL_INT);
    EXPECT_EQ(refused.result.data.int_val, -1);
    // Compares with the number itself, so that renumbering the enum would fail here even though
    // comparisons by name still passed.
    EXPECT_EQ(static_cast<std::int32_t>(failed.result.type), 2);
    EXPECT_EQ(failed.result.data.int_val, 0);
}

}  // namespace
