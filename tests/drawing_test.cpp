// Clearing, points, lines, rectangles and discs, checked on whole frames read back from
// the library's renderer before they are presented.
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>

#include "support.h"

namespace {

// Compares whole frames with text pictures. A typical test opens a display, clears it to a
// background colour, calls one of the library's drawing functions by name, reads the frame back
// and compares it with a grid of letters worked out from a rule such as "is this pixel in the
// rectangle". Refused calls go through expect_no_effect, which relies on the frame and draw colour
// that SetUp left. The window is wider than it is high, so a mix-up of x and y changes the
// picture.
constexpr int kWidth = 32;
constexpr int kHeight = 24;
// The three channels differ from one another, so a function that swaps two of them draws a colour
// that is not kInk.
constexpr std::uint8_t kInkRed = 200;
constexpr std::uint8_t kInkGreen = 120;
constexpr std::uint8_t kInkBlue = 40;
// Not black, so a clear that falls back to black can be told from one that did nothing.
const std::uint32_t kBackground = rgba(0, 0, 96);
const std::uint32_t kInk = rgba(kInkRed, kInkGreen, kInkBlue);

using Args = std::vector<TarvelValue>;
using Inked = std::function<bool(int x, int y)>;

// The geometry followed by the ink's red, green and blue.
Args inked(std::initializer_list<std::int32_t> geometry) {
    // Follows the argument order of the drawing functions: inked({5, 5}) gives 5, 5, 200, 120, 40
    // for setPixel.
    Args args = ints(geometry);
    for (std::int32_t channel : {kInkRed, kInkGreen, kInkBlue}) {
        args.push_back(host_int(channel));
    }
    return args;
}

// Fixed to the size that Drawing opens; a test with a window of another size calls letter_grid
// itself.
std::string expected_letters(const std::function<char(int x, int y)>& letter) {
    return letter_grid(kWidth, kHeight, letter);
}

// '#' for the ink and '.' for the background.
std::string picture(const Frame& frame, std::uint32_t ink = kInk) {
    return letters(frame, {{ink, '#'}, {kBackground, '.'}});
}

// The parameter hides the function inked() in here, so inked(x, y) below asks the predicate about
// one pixel.
std::string expected_picture(const Inked& inked) {
    return expected_letters([&](int x, int y) { return inked(x, y) ? '#' : '.'; });
}

std::string blank_picture() {
    return expected_picture([](int, int) { return false; });
}

// An open display of kWidth x kHeight, cleared to the background colour, which is
// therefore also the renderer's draw colour when a test begins.
class Drawing : public LibraryTest {
protected:
    // A fatal failure inside open_display would by itself return only from that helper. The
    // wrapper ends SetUp as well, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_display(kWidth, kHeight));
        // Must stay equal to kBackground: pictures show that colour as '.', and expect_no_effect
        // takes it for the untouched draw colour.
        ASSERT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
    }

    // Draws, expecting INT result 0 and no output.
    void draw(const char* function, Args args) {
        // The checks are EXPECTs, so after a wrong result the test still goes on to compare the
        // picture, which shows what was drawn.
        const CallOutcome outcome = call(function, std::move(args));
        EXPECT_EQ(outcome.result, host_int(0)) << function;
        EXPECT_EQ(outcome.out, "") << function;
        EXPECT_EQ(outcome.err, "") << function;
    }

    // The size is checked on its own, so a frame of the wrong size is reported as such and not
    // just as two pictures that differ.
    std::string drawn() {
        const Frame frame = read_frame();
        EXPECT_EQ(frame.width, kWidth);
        EXPECT_EQ(frame.height, kHeight);
        return picture(frame);
    }

    // A call that must leave the frame and the draw colour as SetUp left them.
    void expect_no_effect(const char* function, Args args, TarvelValue result, const std::string& err = "") {
        // Valid only as the first drawing call after SetUp, since it compares with a blank frame
        // and the background colour. Callers pass -1 and no message for geometry that is refused,
        // and failure_value() with a message for bad arguments.
        const CallOutcome outcome = call(function, std::move(args));
        EXPECT_EQ(outcome.result, result) << function;
        EXPECT_EQ(outcome.out, "") << function;
        EXPECT_EQ(outcome.err, err) << function;
        // Catches a function that sets the ink before it has checked its arguments: the frame
        // would still be blank, but the draw colour would be wrong.
        EXPECT_EQ(draw_colour(), kBackground) << function << " changed the draw colour";
        EXPECT_EQ(drawn(), blank_picture()) << function;
    }
};

// --- clearRenderer ---

struct ClearCase {
    const char* label;
    Args args;
    TarvelValue result;
    // Expected both in every pixel and as the renderer's draw colour afterwards; kBackground where
    // the call is refused.
    std::uint32_t colour;
    const char* err;
};

class Clear : public Drawing, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(Clear, FillsTheWholeFrame) {
    const ClearCase& c = GetParam();
    const CallOutcome outcome = call("clearRenderer", c.args);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    const Frame frame = read_frame();
    // Fatal because an empty frame would make the count below compare 0 with 0, and frame.at(0, 0)
    // would have no pixel to read.
    ASSERT_EQ(frame.pixels.size(), std::size_t{kWidth * kHeight});
    EXPECT_EQ(frame.count(c.colour), frame.pixels.size()) << std::hex << "first pixel " << frame.at(0, 0);
    EXPECT_EQ(draw_colour(), c.colour);
}

const std::uint32_t kBlack = rgba(0, 0, 0);

// Exactly three integers are taken as a colour, each clamped to 0..255, so -1, 256 and INT32_MAX
// become 0, 255 and 255. Any other tested count clears to black with result 0, even when the
// arguments are strings. Three arguments with one of the wrong kind are refused, and the old frame
// stays.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Clear,
    ::testing::Values(ClearCase{"ThreeIntegers", ints({10, 20, 30}), host_int(0), rgba(10, 20, 30), ""},
                      ClearCase{"ThreeClamped", ints({-1, 256, INT32_MAX}), host_int(0), rgba(0, 255, 255), ""},
                      ClearCase{"None", {}, host_int(0), kBlack, ""},
                      ClearCase{"One", ints({10}), host_int(0), kBlack, ""},
                      ClearCase{"Two", ints({10, 20}), host_int(0), kBlack, ""},
                      ClearCase{"FourNotTheFirstThree", ints({10, 20, 30, 40}), host_int(0), kBlack, ""},
                      ClearCase{"TwoStrings", {host_string("10"), host_string("20")}, host_int(0), kBlack, ""},
                      ClearCase{"SecondOfThreeAString",
                                {host_int(10), host_string("20"), host_int(30)},
                                failure_value(),
                                kBackground,
                                "Error: Argument 2 must be of type TARVEL_INT\n"},
                      ClearCase{"ThirdOfThreeAnotherKind",
                                {host_int(10), host_int(20), failure_value()},
                                failure_value(),
                                kBackground,
                                "Error: Argument 3 must be of type TARVEL_INT\n"}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.label); });

// --- setPixel ---

struct PixelCase {
    const char* label;
    std::int32_t x;
    std::int32_t y;
    // Picks the expectation: true for exactly one inked pixel and result 0, false for result -1
    // with frame and draw colour untouched.
    bool inside;
};

class Pixel : public Drawing, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(Pixel, DrawsExactlyThePointInsideTheWindow) {
    const PixelCase& c = GetParam();
    if (!c.inside) {
        expect_no_effect("setPixel", inked({c.x, c.y}), host_int(-1));
        return;
    }
    draw("setPixel", inked({c.x, c.y}));
    EXPECT_EQ(draw_colour(), kInk);
    EXPECT_EQ(drawn(), expected_picture([&](int x, int y) { return x == c.x && y == c.y; }));
}

// The corners use the last valid column and row, 31 and 23; the cases just outside use -1, 32 and
// 24. The INT32 extremes check that a far coordinate is refused rather than wrapped back into the
// window.
INSTANTIATE_TEST_SUITE_P(Drawing, Pixel,
                         ::testing::Values(PixelCase{"TopLeft", 0, 0, true}, PixelCase{"TopRight", kWidth - 1, 0, true},
                                           PixelCase{"BottomLeft", 0, kHeight - 1, true},
                                           PixelCase{"BottomRight", kWidth - 1, kHeight - 1, true},
                                           PixelCase{"Middle", 13, 7, true}, PixelCase{"LeftOfTheWindow", -1, 5, false},
                                           PixelCase{"RightOfTheWindow", kWidth, 5, false},
                                           PixelCase{"AboveTheWindow", 5, -1, false},
                                           PixelCase{"BelowTheWindow", 5, kHeight, false},
                                           PixelCase{"MostNegative", INT32_MIN, INT32_MIN, false},
                                           PixelCase{"MostPositive", INT32_MAX, INT32_MAX, false}),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.label); });

TEST_F(Drawing, PixelChannelsAreClamped) {
    // Red -50 becomes 0, green 300 becomes 255, and blue 128 is in range and stays.
    draw("setPixel", ints({5, 6, -50, 300, 128}));
    const Frame frame = read_frame();
    EXPECT_EQ(frame.at(5, 6), rgba(0, 255, 128, 255));
    // The clamped colour stands in for the ink here, so the picture also shows that no other pixel
    // was touched.
    EXPECT_EQ(picture(frame, rgba(0, 255, 128)), expected_picture([](int x, int y) { return x == 5 && y == 6; }));
}

TEST_F(Drawing, PixelIgnoresArgumentsPastTheFifth) {
    Args args = inked({9, 4});
    // A string on purpose: the type check must stop after the fifth argument, or this call would
    // be refused.
    args.push_back(host_string("ignored"));
    draw("setPixel", args);
    EXPECT_EQ(drawn(), expected_picture([](int x, int y) { return x == 9 && y == 4; }));
}

// --- drawRect and drawRectOutline ---

struct RectGeometry {
    const char* label;
    std::int32_t x, y, w, h;
};

// The edges are inclusive: x = 3 with w = 10 covers columns 3 to 12. Widening to 64 bits before
// adding keeps x + w - 1 from overflowing for large values.
bool in_rect(int x, int y, const RectGeometry& r) {
    return x >= std::int64_t{r.x} && x <= std::int64_t{r.x} + r.w - 1 && y >= std::int64_t{r.y} &&
           y <= std::int64_t{r.y} + r.h - 1;
}

// The in_rect test is needed because each edge comparison alone describes a line across the whole
// window. A rectangle one or two pixels thick is all border, so its outline equals its fill.
bool on_rect_border(int x, int y, const RectGeometry& r) {
    return in_rect(x, y, r) &&
           (x == r.x || x == std::int64_t{r.x} + r.w - 1 || y == r.y || y == std::int64_t{r.y} + r.h - 1);
}

class Rect : public Drawing, public ::testing::WithParamInterface<std::tuple<const char*, RectGeometry>> {};

TEST_P(Rect, FillsOrOutlinesTheCoveredPixels) {
    const auto& [function, r] = GetParam();
    draw(function, inked({r.x, r.y, r.w, r.h}));
    // Compared as a std::string, since == on two const char pointers compares addresses and not
    // text.
    const bool filled = std::string(function) == "drawRect";
    EXPECT_EQ(drawn(),
              expected_picture([&](int x, int y) { return filled ? in_rect(x, y, r) : on_rect_border(x, y, r); }));
}

const auto kRectFunctions = ::testing::Values("drawRect", "drawRectOutline");

// Both functions run over the same geometries, so the label alone would name two tests alike; the
// function in front gives names such as drawRect_Inside.
std::string rect_test_name(const ::testing::TestParamInfo<std::tuple<const char*, RectGeometry>>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
}

// Rectangles that cross the window's edge are cut, not refused. From -10, -10 with size 15 by 14,
// columns 0 to 4 and rows 0 to 3 are visible, and the outline shows only column 4 and row 3 of
// them. The outline around the window succeeds too, yet leaves the frame blank.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Rect,
    ::testing::Combine(kRectFunctions,
                       ::testing::Values(RectGeometry{"Inside", 3, 4, 10, 6}, RectGeometry{"OnePixel", 20, 9, 1, 1},
                                         RectGeometry{"TwoByTwo", 20, 9, 2, 2}, RectGeometry{"OneColumn", 7, 2, 1, 9},
                                         RectGeometry{"OneRow", 2, 17, 12, 1},
                                         RectGeometry{"PartlyAboveAndLeft", -10, -10, 15, 14},
                                         RectGeometry{"PartlyBelowAndRight", 25, 20, 10, 10},
                                         RectGeometry{"WholeWindow", 0, 0, kWidth, kHeight},
                                         RectGeometry{"AroundTheWindow", -5, -5, kWidth + 10, kHeight + 10})),
    rect_test_name);

class RefusedRect : public Drawing, public ::testing::WithParamInterface<std::tuple<const char*, RectGeometry>> {};

TEST_P(RefusedRect, DrawsNothingAndKeepsTheColour) {
    const auto& [function, r] = GetParam();
    expect_no_effect(function, inked({r.x, r.y, r.w, r.h}), host_int(-1));
}

// A size of zero or less is refused with -1; a negative width is not read as a rectangle extending
// to the left.
INSTANTIATE_TEST_SUITE_P(Drawing, RefusedRect,
                         ::testing::Combine(kRectFunctions,
                                            ::testing::Values(RectGeometry{"ZeroWidth", 2, 2, 0, 5},
                                                              RectGeometry{"ZeroHeight", 2, 2, 5, 0},
                                                              RectGeometry{"NegativeWidth", 10, 2, -5, 5},
                                                              RectGeometry{"NegativeHeight", 2, 10, 5, -5},
                                                              RectGeometry{"BothNegative", 10, 10, -3, -3},
                                                              RectGeometry{"MostNegative", 2, 2, INT32_MIN, 5})),
                         rect_test_name);

// Fills far larger than a tiny window, within the range that SDL takes exactly: Mesa's
// rasteriser lost a quad of 2^24 pixels across over a viewport of one pixel.
struct TinyWindowFill {
    const char* label;
    int window_width, window_height;
    RectGeometry fill;
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter, so a failure
// shows the window and the fill in readable form.
void PrintTo(const TinyWindowFill& c, std::ostream* os) {
    *os << c.window_width << 'x' << c.window_height << " window, drawRect " << c.fill.x << ' ' << c.fill.y << ' '
        << c.fill.w << ' ' << c.fill.h;
}

// Built on LibraryTest and not on Drawing, whose SetUp would already open a 32 by 24 display.
class FillOverATinyWindow : public LibraryTest, public ::testing::WithParamInterface<TinyWindowFill> {};

TEST_P(FillOverATinyWindow, CoversEveryPixelOfTheWindowItReaches) {
    const TinyWindowFill& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open_display(c.window_width, c.window_height));
    ASSERT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
    const RectGeometry& r = c.fill;
    const CallOutcome outcome = call("drawRect", inked({r.x, r.y, r.w, r.h}));
    EXPECT_EQ(outcome.result, host_int(0));
    EXPECT_EQ(outcome.out + outcome.err, "");
    EXPECT_EQ(picture(read_frame()), letter_grid(c.window_width, c.window_height,
                                                 [&](int x, int y) { return in_rect(x, y, r) ? '#' : '.'; }));
}

// The far edges are chosen to land on known pixels. From x = -8388606 with width 8388608 the last
// column is 1, so column 2 of the three must stay background; the fill from 2, 1 reaches only the
// bottom right pixel. The inner labels are empty because the outer one names the test.
INSTANTIATE_TEST_SUITE_P(
    Drawing, FillOverATinyWindow,
    ::testing::Values(TinyWindowFill{"OnePixelUnderARowOf2To24", 1, 1, {"", -8388608, 0, 16777216, 1}},
                      TinyWindowFill{"OnePixelUnderASquareOf2To23", 1, 1, {"", -4194304, -4194304, 8388607, 8388607}},
                      TinyWindowFill{"ThreeByTwoUnderAColumn", 3, 2, {"", 1, -8388608, 1, 16777216}},
                      TinyWindowFill{"ThreeByTwoFromFarLeftToColumn1", 3, 2, {"", -8388606, 0, 8388608, 2}},
                      TinyWindowFill{"ThreeByTwoPastTheBottomRight", 3, 2, {"", 2, 1, 16777000, 16777000}}),
    [](const ::testing::TestParamInfo<TinyWindowFill>& info) { return std::string(info.param.label); });

// --- drawLine ---

struct LineCase {
    const char* label;
    std::int32_t x1, y1, x2, y2;
    // Asked only about pixels of the window, so a line that runs past the edges needs no end
    // limits in its predicate.
    Inked expected;
};

class Line : public Drawing, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Line, LightsThePixelsOnTheLine) {
    const LineCase& c = GetParam();
    draw("drawLine", inked({c.x1, c.y1, c.x2, c.y2}));
    EXPECT_EQ(drawn(), expected_picture(c.expected));
}

// Both end points are lit, and drawing from the other end must light the same pixels. The lines
// are horizontal, vertical or at 45 degrees, where the pixels follow from a simple equation: from
// 3, 20 to 22, 1 the sum x + y stays 23. A line wholly outside still succeeds, unlike a pixel
// outside.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Line,
    ::testing::Values(
        LineCase{"Horizontal", 2, 3, 20, 3, [](int x, int y) { return y == 3 && x >= 2 && x <= 20; }},
        LineCase{"HorizontalLeftward", 20, 3, 2, 3, [](int x, int y) { return y == 3 && x >= 2 && x <= 20; }},
        LineCase{"Vertical", 5, 1, 5, 17, [](int x, int y) { return x == 5 && y >= 1 && y <= 17; }},
        LineCase{"VerticalUpward", 5, 17, 5, 1, [](int x, int y) { return x == 5 && y >= 1 && y <= 17; }},
        LineCase{"Diagonal", 1, 2, 15, 16, [](int x, int y) { return y == x + 1 && x >= 1 && x <= 15; }},
        LineCase{"DiagonalBackward", 15, 16, 1, 2, [](int x, int y) { return y == x + 1 && x >= 1 && x <= 15; }},
        LineCase{"AntiDiagonal", 3, 20, 22, 1, [](int x, int y) { return x + y == 23 && x >= 3 && x <= 22; }},
        LineCase{"OnePoint", 7, 8, 7, 8, [](int x, int y) { return x == 7 && y == 8; }},
        LineCase{"AcrossTheWindow", -10, 5, kWidth + 10, 5, [](int, int y) { return y == 5; }},
        LineCase{"DownTheWindow", 9, -100, 9, kHeight + 100, [](int x, int) { return x == 9; }},
        LineCase{"DiagonalThroughTheWindow", -5, -5, 40, 40, [](int x, int y) { return x == y; }},
        LineCase{"WhollyOutside", -20, -3, kWidth + 20, -3, [](int, int) { return false; }}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// --- drawCircle ---

struct SmallDiscCase {
    std::int32_t radius;
    // Each row ends in a newline, so a row takes 2 * radius + 2 characters.
    const char* grid;  // the disc's enclosing square, row by row
    std::size_t pixels;
};

class SmallDisc : public Drawing, public ::testing::WithParamInterface<SmallDiscCase> {};

TEST_P(SmallDisc, HasItsExactShape) {
    const SmallDiscCase& c = GetParam();
    constexpr int cx = 10;
    constexpr int cy = 8;
    draw("drawCircle", inked({cx, cy, c.radius}));
    const std::string grid = c.grid;
    const int side = 2 * c.radius + 1;
    // Guards the indexing below against a grid that does not fit its radius: for radius 1 the side
    // is 3 and the text must have 3 * 4 = 12 characters.
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(side * (side + 1)));
    const Frame frame = read_frame();
    // A second check that does not depend on how the grid was typed in.
    EXPECT_EQ(frame.count(kInk), c.pixels);
    EXPECT_EQ(picture(frame), expected_picture([&](int x, int y) {
                  const int col = x - cx + c.radius;
                  const int row = y - cy + c.radius;
                  // The range checks come first, so pixels outside the enclosing square never
                  // index the text. For radius 1, pixel 10, 7 gives col 1 and row 0, hence
                  // grid[1], the '#' at the top of the disc.
                  return col >= 0 && col < side && row >= 0 && row < side && grid[row * (side + 1) + col] == '#';
              }));
}

INSTANTIATE_TEST_SUITE_P(Drawing, SmallDisc,
                         ::testing::Values(SmallDiscCase{1,
                                                         ".#.\n"
                                                         "###\n"
                                                         ".#.\n",
                                                         5},
                                           SmallDiscCase{2,
                                                         "..#..\n"
                                                         ".###.\n"
                                                         "#####\n"
                                                         ".###.\n"
                                                         "..#..\n",
                                                         13},
                                           SmallDiscCase{3,
                                                         "...#...\n"
                                                         ".#####.\n"
                                                         ".#####.\n"
                                                         "#######\n"
                                                         ".#####.\n"
                                                         ".#####.\n"
                                                         "...#...\n",
                                                         29}),
                         [](const ::testing::TestParamInfo<SmallDiscCase>& info) {
                             return "Radius" + std::to_string(info.param.radius);
                         });

struct DiscCase {
    const char* label;
    std::int32_t cx, cy, radius;
};

class Disc : public Drawing, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(Disc, DrawsTheVisiblePartOfTheClosedDisc) {
    const DiscCase& c = GetParam();
    draw("drawCircle", inked({c.cx, c.cy, c.radius}));
    // Pixels exactly one radius from the centre count as inside, and the call must return 0 even
    // when nothing of the disc is visible.
    EXPECT_EQ(drawn(), expected_picture([&](int x, int y) { return in_disc(x, y, c.cx, c.cy, c.radius); }));
}

// Several cases turn on a single pixel. Centre -1, 5 with radius 1 reaches only pixel 0, 5, while
// centre -1, -1 misses 0, 0, whose squared distance is 2. From -30000 with radius 30010, column 10
// is reached on row 12 alone. From INT32_MIN, column 0 is 2147483648 away, one more than
// INT32_MAX, so the frame stays blank.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Disc,
    ::testing::Values(DiscCase{"Radius10Inside", 15, 11, 10}, DiscCase{"CutByTheLeftEdge", 2, 11, 10},
                      DiscCase{"CutByTheTopRightCorner", 30, 3, 8}, DiscCase{"CutByTheBottomEdge", 16, 23, 6},
                      DiscCase{"CentreLeftOfTheWindow", -3, 10, 5},
                      DiscCase{"CentreBeyondTheBottomRightCorner", kWidth + 2, kHeight + 2, 6},
                      DiscCase{"OnlyTheExtremePixelReachesIn", -1, 5, 1},
                      DiscCase{"CornerCellJustMissesTheWindow", -1, -1, 1},
                      DiscCase{"FarCentreWithACurvedEdge", -30000, 12, 30010},
                      DiscCase{"Radius30000CoversTheWindow", 16, 12, 30000},
                      DiscCase{"LargestRadiusCoversTheWindow", 16, 12, INT32_MAX},
                      DiscCase{"LargestRadiusFromTheLeftEnd", INT32_MIN, 10, INT32_MAX},
                      DiscCase{"LargestRadiusFromOppositeCorners", INT32_MAX, INT32_MIN, INT32_MAX},
                      DiscCase{"LargestRadiusFromTheLowestCorner", INT32_MIN, INT32_MIN, INT32_MAX},
                      DiscCase{"LargestRadiusFromTheHighestCorner", INT32_MAX, INT32_MAX, INT32_MAX}),
    [](const ::testing::TestParamInfo<DiscCase>& info) { return std::string(info.param.label); });

// Worked out by hand rather than with in_disc: from cx = INT32_MAX, column 0 lies exactly one
// radius away, so only its pixel on the centre row is inside; every other column is well inside.
TEST_F(Drawing, LargestRadiusFromTheRightEndLeavesOnlyColumnZeroButItsCentreRow) {
    // Column 1 is one less than the radius away, which leaves over four thousand million for the
    // squared row distance; the window needs at most 13 * 13 = 169.
    draw("drawCircle", inked({INT32_MAX, 10, INT32_MAX}));
    EXPECT_EQ(drawn(), expected_picture([](int x, int y) { return x > 0 || y == 10; }));
}

class RefusedDisc : public Drawing, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(RefusedDisc, DrawsNothingAndKeepsTheColour) {
    expect_no_effect("drawCircle", inked({16, 12, GetParam()}), host_int(-1));
}

// Radius 0 is refused like the negative ones, not drawn as a single point.
INSTANTIATE_TEST_SUITE_P(Drawing, RefusedDisc, ::testing::Values(0, -3, INT32_MIN));

// A radius far beyond the window must cost no more than the window's pixels: a scan of
// the whole enclosing square at radius 30000 would plot about 2.8e9 points, far past the
// memory bound here, or past ctest's timeout if SDL's queue were handed on in runs.
class LargeDisc : public LibraryTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(LargeDisc, FillsA640x480WindowInLittleMemory) {
    constexpr int w = 640;
    constexpr int h = 480;
    open_display(w, h);
    ASSERT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
    // Besides checking the clear, this makes a first full read before the baseline is taken, so
    // memory that reading sets up once is not charged to the disc.
    ASSERT_EQ(read_frame().count(kBackground), std::size_t{w * h});
    // Has to come before the disc is drawn, or a higher peak from opening the display would count
    // as growth.
    ASSERT_TRUE(reset_peak_memory());
    const long rss_before = status_kib("VmRSS");

    const CallOutcome outcome = call("drawCircle", inked({w / 2, h / 2, GetParam()}));
    // Part of the measured span because SDL queues drawing commands; the read forces them to run,
    // so the peak covers the queue and its execution.
    const Frame frame = read_frame();
    const long peak_growth_kib = status_kib("VmHWM") - rss_before;

    EXPECT_EQ(outcome.result, host_int(0));
    EXPECT_EQ(outcome.out + outcome.err, "");
    ASSERT_EQ(frame.pixels.size(), std::size_t{w * h});
    // The farthest corner is 400 pixels from the centre 320, 240, well within both radii.
    EXPECT_EQ(frame.count(kInk), frame.pixels.size()) << "every pixel of the window is inside the disc";
    std::cout << "radius " << GetParam() << ": peak RSS growth " << peak_growth_kib << " KiB" << std::endl;
    RecordProperty("peak_rss_growth_kib", std::to_string(peak_growth_kib));
    // The figures are in KiB, so the bound is 256 MiB.
    EXPECT_LT(peak_growth_kib, 256 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Drawing, LargeDisc, ::testing::Values(30000, INT32_MAX));

// --- argument checks while the display is open ---

struct ArgumentCase {
    const char* label;
    const char* function;
    Args args;
    const char* err;
};

class Arguments : public Drawing, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, AreRefusedWithOneMessageAndNothingDrawn) {
    const ArgumentCase& c = GetParam();
    expect_no_effect(c.function, c.args, failure_value(), c.err);
}

// Positions count from 1, as in the library's messages, and must not exceed the number of
// arguments. The list is taken by value, so calls can be nested to replace several arguments.
Args with(Args args, std::size_t position, TarvelValue value) {
    args[position - 1] = value;
    return args;
}

// The least count is the geometry plus three channels: 5 for a pixel, 6 for a circle, 7 for lines
// and rectangles. When two arguments have the wrong kind, only the first is reported: strings at 2
// and 4 give a message about argument 2.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Arguments,
    ::testing::Values(ArgumentCase{"PixelWithFour", "setPixel", ints({5, 5, 200, 120}),
                                   "Error: Expected at least 5 arguments, got 4\n"},
                      ArgumentCase{"LineWithSix", "drawLine", ints({0, 0, 31, 23, 200, 120}),
                                   "Error: Expected at least 7 arguments, got 6\n"},
                      ArgumentCase{"RectWithSix", "drawRect", ints({0, 0, 10, 10, 200, 120}),
                                   "Error: Expected at least 7 arguments, got 6\n"},
                      ArgumentCase{"OutlineWithSix", "drawRectOutline", ints({0, 0, 10, 10, 200, 120}),
                                   "Error: Expected at least 7 arguments, got 6\n"},
                      ArgumentCase{"CircleWithFive", "drawCircle", ints({16, 12, 5, 200, 120}),
                                   "Error: Expected at least 6 arguments, got 5\n"},
                      ArgumentCase{"LineWithNone", "drawLine", {}, "Error: Expected at least 7 arguments, got 0\n"},
                      ArgumentCase{"PixelStringsAtTwoAndFour", "setPixel",
                                   with(with(inked({5, 5}), 2, host_string("5")), 4, host_string("120")),
                                   "Error: Argument 2 must be of type TARVEL_INT\n"},
                      ArgumentCase{"LineStringAtFirst", "drawLine", with(inked({0, 0, 31, 23}), 1, host_string("0")),
                                   "Error: Argument 1 must be of type TARVEL_INT\n"},
                      ArgumentCase{"RectStringAtBlue", "drawRect", with(inked({0, 0, 10, 10}), 7, host_string("40")),
                                   "Error: Argument 7 must be of type TARVEL_INT\n"},
                      ArgumentCase{"OutlineStringsAtThreeAndSix", "drawRectOutline",
                                   with(with(inked({0, 0, 10, 10}), 3, host_string("10")), 6, host_string("120")),
                                   "Error: Argument 3 must be of type TARVEL_INT\n"},
                      ArgumentCase{"CircleStringAtRadius", "drawCircle", with(inked({16, 12, 5}), 3, host_string("5")),
                                   "Error: Argument 3 must be of type TARVEL_INT\n"},
                      ArgumentCase{"CircleOtherKindAtRed", "drawCircle", with(inked({16, 12, 5}), 4, failure_value()),
                                   "Error: Argument 4 must be of type TARVEL_INT\n"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.label); });

// --- renderFrame ---

class Present : public Drawing, public ::testing::WithParamInterface<Args> {};

TEST_P(Present, AcceptsAnyArgumentsSilently) {
    const CallOutcome outcome = call("renderFrame", GetParam());
    EXPECT_EQ(outcome.result, host_int(0));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

// The last set uses parentheses to reach the vector's count constructor, giving twelve copies of
// the string.
INSTANTIATE_TEST_SUITE_P(Drawing, Present,
                         ::testing::Values(Args{}, Args{host_string("frame")},
                                           Args{host_int(1), host_string("x"), failure_value()},
                                           Args(12, host_string("many"))));

TEST_F(Drawing, PresentIgnoresANullVector) {
    CapturedOutput output;
    // Calls the function pointer directly, because call() takes a vector of arguments and this
    // test needs a null pointer with a count of -1.
    EXPECT_EQ(lib().function("renderFrame")(nullptr, -1), host_int(0));
    EXPECT_EQ(output.out() + output.err(), "");
}

// --- draw order ---

TEST_F(Drawing, LaterShapesCoverEarlierOnes) {
    const std::uint32_t red = rgba(255, 0, 0);
    const std::uint32_t green = rgba(0, 255, 0);
    const std::uint32_t blue = rgba(0, 0, 255);
    const std::uint32_t white = rgba(255, 255, 255);
    draw("drawRect", ints({2, 2, 20, 16, 255, 0, 0}));
    draw("drawCircle", ints({12, 10, 4, 0, 255, 0}));
    draw("drawLine", ints({0, 10, kWidth - 1, 10, 0, 0, 255}));
    draw("setPixel", ints({12, 10, 255, 255, 255}));
    // Covers columns 20 to 27 and rows 0 to 7, so it overlaps the red rectangle, whose last column
    // is 21. Pixel 21, 3 lies within the outline and must stay red.
    draw("drawRectOutline", ints({20, 0, 8, 8, 255, 255, 255}));

    const RectGeometry rect{"", 2, 2, 20, 16};
    const RectGeometry outline{"", 20, 0, 8, 8};
    // Tests the shapes from the last drawn to the first, so the first match is the one on top.
    // Pixel 12, 10 belongs to the point, line, disc and rectangle, and must be white.
    const auto expected = [&](int x, int y) {
        if ((x == 12 && y == 10) || on_rect_border(x, y, outline)) {
            return 'w';
        }
        // No column check is needed, since the line spans the whole width from 0 to 31.
        if (y == 10) {
            return 'b';
        }
        if (in_disc(x, y, 12, 10, 4)) {
            return 'g';
        }
        return in_rect(x, y, rect) ? 'r' : '.';
    };
    EXPECT_EQ(letters(read_frame(), {{red, 'r'}, {green, 'g'}, {blue, 'b'}, {white, 'w'}, {kBackground, '.'}}),
              expected_letters(expected));
}

}  // namespace
