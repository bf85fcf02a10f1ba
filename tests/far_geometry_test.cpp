// Lines and rectangles whose coordinates or extents lie far past the window, beyond the
// range in which SDL computes exactly. Some of these calls hung SDL
// for good, with SIGTERM ignored, so every case runs in a child process of its own that
// is killed with SIGKILL once its deadline has passed. The pixels each case must show are
// worked out here from the geometry, in integers, not by the code under test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "support.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;
constexpr std::int32_t kExact = 1 << 24;
const std::uint32_t kBackground = rgba(0, 0, 96);
const std::uint32_t kInk = rgba(200, 120, 40);
// A call that returns does so in microseconds; a child that has not answered by then hangs.
constexpr auto kDeadline = std::chrono::seconds(20);

// What a child saw: the call's result and output, the draw colour afterwards and the
// frame as a grid of '#' for the ink, '.' for the background and '?' for anything else.
struct Drawn {
    std::string failure;  // empty when the child ran to its end
    std::string result;
    std::string output;
    std::uint32_t colour = 0;
    std::string grid;
};

// In the child: a fresh library and a display of width x height cleared to the background,
// then the one call. Its findings go to standard output, as lines.
void draw_and_report(const char* function, const std::vector<TarvelValue>& args, int width, int height) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    std::ostringstream report;
    {
        HostLibrary lib(library_path());
        lib.init();
        const TarvelValue opened =
            lib.call("initSDL", {host_string("drelm far geometry"), host_int(width), host_int(height)});
        const TarvelValue cleared = lib.call("clearRenderer", {host_int(0), host_int(0), host_int(96)});
        if (describe(opened) != "INT 0" || describe(cleared) != "INT 0") {
            report << "cannot open and clear a display\n";
        } else {
            CapturedOutput output;
            std::vector<TarvelValue> call_args = args;
            const TarvelValue result = lib.call(function, call_args);
            const std::string printed = output.out() + output.err();
            report << describe(result) << '\n' << draw_colour() << '\n';
            report << letters(read_frame(), {{kInk, '#'}, {kBackground, '.'}});
            report << "output:" << printed;
        }
    }
    const std::string text = report.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

Drawn draw_in_child(const char* function, const std::vector<TarvelValue>& args, int width = kWidth,
                    int height = kHeight) {
    Drawn drawn;
    const ChildOutcome outcome =
        run_in_child([&] { draw_and_report(function, args, width, height); }, scaled(kDeadline));
    if (outcome.ending == "killed at the deadline") {
        drawn.failure = "the call did not return within the deadline; the child was killed";
        return drawn;
    }
    if (outcome.ending != "exited 0") {
        drawn.failure = "the child " + outcome.ending;
        return drawn;
    }
    const std::string& text = outcome.report;
    std::istringstream lines(text);
    std::getline(lines, drawn.result);
    std::string colour;
    std::getline(lines, colour);
    if (colour.empty()) {
        drawn.failure = "the child reported: " + text;
        return drawn;
    }
    drawn.colour = static_cast<std::uint32_t>(std::stoul(colour));
    for (int y = 0; y < height; ++y) {
        std::string row;
        std::getline(lines, row);
        drawn.grid += row + '\n';
    }
    std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    drawn.output = rest.rfind("output:", 0) == 0 ? rest.substr(7) : "missing: " + rest;
    return drawn;
}

std::vector<TarvelValue> inked(std::initializer_list<std::int32_t> geometry) {
    std::vector<TarvelValue> args;
    for (std::int32_t v : geometry) {
        args.push_back(host_int(v));
    }
    for (std::int32_t channel : {200, 120, 40}) {
        args.push_back(host_int(channel));
    }
    return args;
}

// Every case: the call returns, gives 0, prints nothing and leaves the ink as the draw
// colour, also when nothing of the shape reaches the window.
void expect_drawn_silently(const Drawn& drawn) {
    EXPECT_EQ(drawn.result, "INT 0");
    EXPECT_EQ(drawn.output, "");
    EXPECT_EQ(drawn.colour, kInk) << std::hex << "draw colour 0x" << drawn.colour;
}

std::string grid_of(const std::function<bool(std::int64_t x, std::int64_t y)>& inked) {
    return letter_grid(kWidth, kHeight, [&](int x, int y) { return inked(x, y) ? '#' : '.'; });
}

std::size_t inked_count(const std::string& grid) {
    return static_cast<std::size_t>(std::count(grid.begin(), grid.end(), '#'));
}

// --- Rectangles ---

struct RectCase {
    const char* label;
    bool filled;
    std::int32_t x, y, w, h;
    std::size_t pixels;  // worked out by hand, as a check on the geometry below
};

void PrintTo(const RectCase& c, std::ostream* os) {
    *os << (c.filled ? "drawRect " : "drawRectOutline ") << c.x << ' ' << c.y << ' ' << c.w << ' ' << c.h;
}

// The pixels of the rectangle, in 64-bit integers: columns x to x + w - 1, rows y to y + h - 1.
bool in_rectangle(std::int64_t px, std::int64_t py, const RectCase& r) {
    return px >= r.x && px <= std::int64_t{r.x} + r.w - 1 && py >= r.y && py <= std::int64_t{r.y} + r.h - 1;
}

bool on_border(std::int64_t px, std::int64_t py, const RectCase& r) {
    return in_rectangle(px, py, r) &&
           (px == r.x || px == std::int64_t{r.x} + r.w - 1 || py == r.y || py == std::int64_t{r.y} + r.h - 1);
}

class FarRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(FarRect, ReturnsAndShowsThePartInTheWindow) {
    const RectCase& c = GetParam();
    const Drawn drawn = draw_in_child(c.filled ? "drawRect" : "drawRectOutline", inked({c.x, c.y, c.w, c.h}));
    ASSERT_EQ(drawn.failure, "");
    expect_drawn_silently(drawn);
    const std::string expected =
        grid_of([&](std::int64_t x, std::int64_t y) { return c.filled ? in_rectangle(x, y, c) : on_border(x, y, c); });
    EXPECT_EQ(inked_count(expected), c.pixels) << "the hand count of the case disagrees with its geometry";
    EXPECT_EQ(drawn.grid, expected);
}

INSTANTIATE_TEST_SUITE_P(
    FarPastTheWindow, FarRect,
    ::testing::Values(
        // Cases measured to go wrong in SDL.
        RectCase{"FillAcrossRowZero", true, -600000000, 0, 1200000000, 1, 64},
        RectCase{"OutlineRowsZeroAndFour", false, -1073741824, 0, kMax, 5, 128},
        // Around the window: every pixel filled, and no edge of the outline in sight.
        RectCase{"FillAroundTheWindow", true, -1073741824, -1073741824, kMax, kMax, kWidth * kHeight},
        RectCase{"OutlineAroundTheWindowShowsNoEdge", false, -1073741824, -1073741824, kMax, kMax, 0},
        RectCase{"OutlineFromTheLowestCorner", false, kMin, kMin, kMax, kMax, 0},
        // One edge or two in the window, the others far out.
        RectCase{"OutlineRightAndBottomEdgesAt9", false, -kExact, -kExact, kExact + 10, kExact + 10, 19},
        RectCase{"OutlineLeftAndTopEdgesAt10", false, 10, 10, kMax, kMax, 91},
        RectCase{"OutlineFromFarAbove", false, 20, -1073741824, 5, 1073741844, 43},
        RectCase{"FillFromFarAbove", true, 20, -1073741824, 5, 1073741844, 100},
        RectCase{"FillFromFarLeftToColumn29", true, -kExact, 5, kExact + 30, kExact, 30 * 43},
        // Wholly outside the window, far away.
        RectCase{"FillEndingLeftOfTheWindow", true, kMin, kMin, kMax, kMax, 0},
        RectCase{"OutlineFarRight", false, kMax, 0, kMax, 5, 0},
        RectCase{"OutlineEndingLeftOfTheWindow", false, kMin, 5, kMax, 10, 0},
        RectCase{"FillFarBelow", true, 20, 1073741824, 5, 10, 0},
        // At the edge of the exact range: x + w = 1 with w = 2^24, handed to SDL unchanged;
        // and one beyond it.
        RectCase{"FillAtTheEdgeOfTheExactRange", true, -kExact + 1, 3, kExact, 2, 2},
        RectCase{"OutlineAtTheEdgeOfTheExactRange", false, -kExact + 1, 3, kExact, 2, 2},
        RectCase{"FillJustBeyondTheExactRange", true, -kExact, 3, kExact + 1, 2, 2},
        RectCase{"OutlineJustBeyondTheExactRange", false, -kExact, 3, kExact + 1, 2, 2}),
    [](const ::testing::TestParamInfo<RectCase>& info) { return std::string(info.param.label); });

// --- Lines ---

struct LineCase {
    const char* label;
    std::int32_t x1, y1, x2, y2;
    std::size_t pixels;  // worked out by hand
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "drawLine " << c.x1 << ' ' << c.y1 << ' ' << c.x2 << ' ' << c.y2;
}

__extension__ using Wide = __int128;

Wide magnitude(Wide v) {
    return v < 0 ? -v : v;
}

// Compares a frame with the ideal path of a line, in integers. An axis-parallel line has
// exactly the pixels of its row or column between its ends. A sloped line runs along its
// major axis a (the one of the larger difference) with exactly one pixel at each whole a
// between its ends whose ideal position on the minor axis b, b1 + db (a - a1) / da, lies
// in the window; at most one where it lies just outside; none elsewhere; and each pixel
// within one pixel of the ideal position. Returns what is wrong, or nothing.
std::string line_mismatches(const std::string& grid, const LineCase& c) {
    const auto inked = [&](std::int64_t x, std::int64_t y) {
        return grid[static_cast<std::size_t>(y * (kWidth + 1) + x)] == '#';
    };
    std::ostringstream wrong;
    if (grid.find('?') != std::string::npos) {
        wrong << "pixels neither ink nor background\n";
    }
    const std::int64_t dx = std::int64_t{c.x2} - c.x1;
    const std::int64_t dy = std::int64_t{c.y2} - c.y1;
    if (dx == 0 || dy == 0) {
        const std::string expected = grid_of([&](std::int64_t x, std::int64_t y) {
            return x >= std::min(c.x1, c.x2) && x <= std::max(c.x1, c.x2) && y >= std::min(c.y1, c.y2) &&
                   y <= std::max(c.y1, c.y2);
        });
        if (grid != expected) {
            wrong << "not the pixels of the axis-parallel line:\n" << expected;
        }
        return wrong.str();
    }
    const bool x_major = magnitude(dx) >= magnitude(dy);
    const std::int64_t a1 = x_major ? c.x1 : c.y1;
    const std::int64_t b1 = x_major ? c.y1 : c.x1;
    const std::int64_t a2 = x_major ? c.x2 : c.y2;
    const Wide da = x_major ? dx : dy;
    const Wide db = x_major ? dy : dx;
    const int a_size = x_major ? kWidth : kHeight;
    const int b_size = x_major ? kHeight : kWidth;
    for (std::int64_t a = 0; a < a_size; ++a) {
        int count = 0;
        // The ideal b is b1 + offset / da with offset = db (a - a1).
        const Wide offset = db * (a - a1);
        for (std::int64_t b = 0; b < b_size; ++b) {
            if (!(x_major ? inked(a, b) : inked(b, a))) {
                continue;
            }
            ++count;
            if (a < std::min(a1, a2) || a > std::max(a1, a2)) {
                wrong << "pixel at a=" << a << " b=" << b << " beyond the end of the line\n";
            } else if (magnitude((Wide{b} - b1) * da - offset) > magnitude(da)) {
                wrong << "pixel at a=" << a << " b=" << b << " more than a pixel from the ideal line\n";
            }
        }
        const bool between_ends = a >= std::min(a1, a2) && a <= std::max(a1, a2);
        // 0 <= b1 + offset / da <= b_size - 1, multiplied through by da, sign and all.
        const Wide scaled = Wide{b1} * da + offset;
        const bool ideal_inside = da > 0 ? scaled >= 0 && scaled <= (b_size - 1) * da
                                         : scaled <= 0 && scaled >= (b_size - 1) * da;
        if (count > 1) {
            wrong << count << " pixels at a=" << a << "\n";
        }
        if (between_ends && ideal_inside && count == 0) {
            wrong << "no pixel at a=" << a << " where the ideal line is in the window\n";
        }
    }
    return wrong.str();
}

class FarLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(FarLine, ReturnsAndShowsThePartInTheWindow) {
    const LineCase& c = GetParam();
    const Drawn drawn = draw_in_child("drawLine", inked({c.x1, c.y1, c.x2, c.y2}));
    ASSERT_EQ(drawn.failure, "");
    expect_drawn_silently(drawn);
    EXPECT_EQ(line_mismatches(drawn.grid, c), "") << drawn.grid;
    EXPECT_EQ(inked_count(drawn.grid), c.pixels) << drawn.grid;
}

INSTANTIATE_TEST_SUITE_P(
    FarPastTheWindow, FarLine,
    ::testing::Values(
        // Cases that hung SDL; none of them reaches the 64x48 window.
        LineCase{"HungFromTheLeftEnd", 1000, 1000, kMin, -100, 0},
        LineCase{"HungToTheRightEnd", 2, 256, kMax, -1, 0},
        LineCase{"HungFrom100", 100, 100, kMin, -100, 0},
        // Cases that SDL drew with the wrong pixels.
        LineCase{"WholeRow10", kMin, 10, kMax, 10, kWidth},
        LineCase{"NearlyVerticalThroughColumn5", 0, -1073741823, 10, 1073741824, kHeight},
        // Sloped lines between far ends that cross the window.
        LineCase{"DiagonalBetweenTheCorners", kMin, kMin, kMax, kMax, kHeight},
        LineCase{"AntiDiagonalMissesTheWindow", kMin, kMax, kMax, kMin, 0},
        LineCase{"SlopeOneFromAboveToTheRight", -1000000000, -1000000020, 1000000000, 999999980, 44},
        LineCase{"SlopeOneBackwards", 1000000000, 999999980, -1000000000, -1000000020, 44},
        LineCase{"ShallowAcrossTheMiddle", kMin, 0, kMax, 47, kWidth},
        LineCase{"SteepDownTheMiddle", 63, kMax, 0, kMin, kHeight},
        LineCase{"SteepNearColumn32", 30, kMin, 34, kMax, kHeight},
        LineCase{"HalfSlopeFromInsideToFarRight", 10, 10, kMax, 1073741834, 54},
        LineCase{"SteepFromInsideToFarBelow", 40, 5, -1073741784, kMax, 43},
        LineCase{"ThroughTheTopLeftCornerOnly", -2000000000, 2000000000, 2000000000, -2000000000, 1},
        // Axis-parallel lines far out.
        LineCase{"RowAboveTheWindow", kMin, -1, kMax, -1, 0},
        LineCase{"LastRowBackwards", kMax, 47, kMin, 47, kWidth},
        LineCase{"LastColumn", 63, kMin, 63, kMax, kHeight},
        LineCase{"FirstColumnFromRow20", 0, 20, 0, kMax, kHeight - 20},
        LineCase{"FarPoint", kMax, kMax, kMax, kMax, 0},
        // At the edge of the exact range: ends 2^24 - 1 apart go to SDL unchanged; 2^24
        // apart SDL's float of the length, 2^24 + 1, would lose the pixel at x = 0.
        LineCase{"EndsJustInsideTheExactRange", -kExact + 1, 10, 0, 10, 1},
        LineCase{"EndsAtTheEdgeOfTheExactRange", -kExact, 10, 0, 10, 1}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// --- Lines whose ideal path lies half a pixel off a row at the window's edge ---
//
// Nearly level lines that fall or rise three rows over 2^26 columns, whose ideal row at one
// edge of a 320x240 window is exactly halfway between two rows, one of them just outside
// the window: the path takes the larger row there (halves round towards the larger row,
// whichever way the line runs), so that pixel of the window is lit only where the larger row
// is the window's. Everywhere else in the window the path lies on one row, which SDL draws
// exactly, and so every pixel is as given here. A cut that rounded a falling line's halves
// as a rising line's lit the pixel at the left edge of the first case, one row off the path.

constexpr int kLevelWidth = 320;
constexpr int kLevelHeight = 240;
constexpr std::int32_t kHalfSpan = 1 << 25;

struct LevelLineCase {
    const char* label;
    std::int32_t x1, y1, x2, y2;
    int row, first_column, last_column;  // worked out by hand
};

void PrintTo(const LevelLineCase& c, std::ostream* os) {
    *os << "drawLine " << c.x1 << ' ' << c.y1 << ' ' << c.x2 << ' ' << c.y2 << " on " << kLevelWidth << 'x'
        << kLevelHeight;
}

class FarLevelLine : public ::testing::TestWithParam<LevelLineCase> {};

TEST_P(FarLevelLine, LightsExactlyThePixelsOfItsPath) {
    const LevelLineCase& c = GetParam();
    const Drawn drawn = draw_in_child("drawLine", inked({c.x1, c.y1, c.x2, c.y2}), kLevelWidth, kLevelHeight);
    ASSERT_EQ(drawn.failure, "");
    expect_drawn_silently(drawn);
    const std::string expected = letter_grid(kLevelWidth, kLevelHeight, [&](int x, int y) {
        return y == c.row && x >= c.first_column && x <= c.last_column ? '#' : '.';
    });
    EXPECT_EQ(drawn.grid, expected);
    EXPECT_EQ(inked_count(drawn.grid), static_cast<std::size_t>(c.last_column - c.first_column + 1));
}

// The row at column x is 239.5 - 3x / 2^26 in the first case, so 240 at x = 0, outside, and
// 239 from x = 1 on; the others are its mirror images, across and down, and the first
// drawn from its other end.
INSTANTIATE_TEST_SUITE_P(
    FarPastTheWindow, FarLevelLine,
    ::testing::Values(
        LevelLineCase{"FallingHalfARowBelowAtTheLeftEdge", -kHalfSpan, 241, kHalfSpan, 238, 239, 1, 319},
        LevelLineCase{"TheSameFromItsOtherEnd", kHalfSpan, 238, -kHalfSpan, 241, 239, 1, 319},
        LevelLineCase{"MirroredAcross", kHalfSpan + 319, 241, 319 - kHalfSpan, 238, 239, 0, 318},
        LevelLineCase{"MirroredDown", -kHalfSpan, -2, kHalfSpan, 1, 0, 0, 319},
        LevelLineCase{"MirroredAcrossAndDown", kHalfSpan + 319, -2, 319 - kHalfSpan, 1, 0, 0, 319}),
    [](const ::testing::TestParamInfo<LevelLineCase>& info) { return std::string(info.param.label); });

}  // namespace
