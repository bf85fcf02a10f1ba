// Window sizes and titles that the display cannot take, on the video driver this
// executable is built for (DRELM_TEST_VIDEO_DRIVER, and DRELM_TEST_DRIVER_PREFIX in
// front of every test name so that each driver's tests have names of their own): each case opens the display in a
// child process with a deadline, since before the library refused them these sizes
// and titles ended the process, some only at the first presented frame.
#include <cstdint>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "support.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);
constexpr const char* kDriver = DRELM_TEST_VIDEO_DRIVER;
constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0x000000FF;

bool driver_is(const char* name) {
    return std::string(kDriver) == name;
}

// The test compositor's kiosk shell fits every window to its output, so where a pixel
// lands in a window of the requested size cannot be seen there.
const bool kCompositorSetsTheSize = driver_is("wayland");

// The largest texture of the renderer that the library makes on this driver.
std::int64_t renderer_limit() {
    return SDL_GetNumberProperty(SDL_GetRendererProperties(SDL_GetRenderer(library_window())),
                                 SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
}

// The colours of the pixel at x, y and of its neighbours above and below, in the frame.
std::string column_around(int x, int y, int h) {
    SDL_Renderer* renderer = SDL_GetRenderer(library_window());
    std::string colours;
    for (int row = y - 1; row <= y + 1; ++row) {
        if (row < 0 || row >= h) {
            continue;
        }
        const SDL_Rect one{x, row, 1, 1};
        SDL_Surface* read = SDL_RenderReadPixels(renderer, &one);
        SDL_Surface* pixel = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA8888) : nullptr;
        const std::uint32_t colour = pixel != nullptr ? *static_cast<const std::uint32_t*>(pixel->pixels) : 0;
        colours += colour == kRed ? 'r' : colour == kBlack ? 'k' : '?';
        SDL_DestroySurface(pixel);
        SDL_DestroySurface(read);
    }
    return colours;
}

class DisplayLimits : public LibraryTest {
protected:
    DisplayLimits() : LibraryTest(kDriver) {}

    void SetUp() override {
        if (driver_is("x11")) {
            ASSERT_FALSE(use_test_display().empty());
        }
        if (driver_is("wayland")) {
            ASSERT_FALSE(use_test_compositor().empty());
        }
    }

    // In the child: one call with its result and output, as one line each.
    void report_call(const char* label, const char* name, std::vector<TarvelValue> args) {
        const CallOutcome outcome = call(name, std::move(args));
        std::printf("%s: %s out '%s' err '%s'\n", label, describe(outcome.result).c_str(), outcome.out.c_str(),
                    outcome.err.c_str());
    }
};

// X11 carries 16-bit sizes; libdecor, under Wayland, counts the bytes of the window's
// decorated frame in an int (its cairo plugin adds 48 by 72 pixels; the library allows 256).
bool window_system_carries(std::int64_t w, std::int64_t h) {
    if (driver_is("x11")) {
        return w <= 65535 && h <= 65535;
    }
    if (driver_is("wayland")) {
        return (w + 256) * (h + 256) <= INT32_MAX / 4;
    }
    return true;
}

struct SizeCase {
    const char* label;
    std::int32_t width;
    std::int32_t height;
};

class WindowSize : public DisplayLimits, public ::testing::WithParamInterface<SizeCase> {
protected:
    // In the child: the renderer's limit, then the opening at the case's size, a pixel in
    // the middle of the left column and the first frame when it opened, and a later
    // ordinary opening.
    void open_at_size() {
        open_display();
        std::printf("limit %lld\n", static_cast<long long>(renderer_limit()));
        call("cleanup");
        const SizeCase& c = GetParam();
        report_call("initSDL", "initSDL", {host_string("drelm size"), host_int(c.width), host_int(c.height)});
        std::printf("video %s\n", SDL_WasInit(SDL_INIT_VIDEO) != 0 ? "on" : "off");
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            const int x = c.width > 5 ? 5 : 0;
            const int y = c.height / 2;
            call("clearRenderer", {host_int(0), host_int(0), host_int(0)});
            call("setPixel", {host_int(x), host_int(y), host_int(255), host_int(0), host_int(0)});
            if (!kCompositorSetsTheSize) {
                std::printf("around the pixel %s\n", column_around(x, y, c.height).c_str());
            }
            report_call("renderFrame", "renderFrame", {});
            call("cleanup");
        }
        report_call("then", "initSDL", {host_string("drelm after"), host_int(64), host_int(48)});
    }

    // What the child reports when the library keeps every size the renderer can draw
    // into and the window system carries, and refuses every other one.
    static std::string expected_report(std::int64_t limit) {
        const SizeCase& c = GetParam();
        const std::int64_t largest = limit > 0 ? limit : 16384;
        const bool opens = c.width <= largest && c.height <= largest && window_system_carries(c.width, c.height);
        const std::string then = "then: INT 0 out '' err ''\n";
        if (!opens) {
            return "initSDL: INT 1 out 'Invalid window dimensions\n' err ''\nvideo off\n" + then;
        }
        const std::string around = kCompositorSetsTheSize ? "" : c.height == 1 ? "around the pixel r\n" : "around the pixel krk\n";
        return "initSDL: INT 0 out '' err ''\nvideo on\n" + around + "renderFrame: INT 0 out '' err ''\n" + then;
    }
};

TEST_P(WindowSize, OpensOnlyWhatTheDisplayDrawsAndTheHostSurvives) {
    const ChildOutcome child = run_in_child([this] { open_at_size(); }, scaled(kDeadline));
    ASSERT_EQ(child.ending, "exited 0") << child.report;
    long long limit = 0;
    const std::size_t first_line = child.report.find('\n');
    ASSERT_EQ(std::sscanf(child.report.c_str(), "limit %lld", &limit), 1) << child.report;
    EXPECT_EQ(child.report.substr(first_line + 1), expected_report(limit)) << "renderer limit " << limit;
}

// The sizes that ended the process or drew wrongly, and the largest ones that draw. The
// expectation follows from the limit the renderer reports (16384 with Mesa's llvmpipe).
INSTANTIATE_FOR_DRIVER(
    DRELM_TEST_DRIVER_PREFIX, WindowSize,
    ::testing::Values(SizeCase{"Frame of 4 GiB less one row", 32704, 32704}, SizeCase{"Frame wrapping to 0 in 32 bits", 32705, 32705},
                      SizeCase{"Wider frame wrapping", 32705, 32704}, SizeCase{"Widest X11 axis", 65535, 16321},
                      SizeCase{"Beyond X11 shared memory", 40000, 30000}, SizeCase{"Beyond the X connection", 16384, 65473},
                      SizeCase{"Width 65536", 65536, 1}, SizeCase{"Height 131072", 1, 131072},
                      SizeCase{"Width taken modulo 65536", 100000, 10},
                      SizeCase{"Decorated frame wrapping", 30000, 30000}, SizeCase{"Wide decorated frame wrapping", 18302370, 16},
                      SizeCase{"Tall decorated frame wrapping", 16, 67172351}, SizeCase{"Both axes at INT32_MAX", INT32_MAX, INT32_MAX},
                      SizeCase{"One row past the limit", 16, 16385}, SizeCase{"One column past the limit", 16385, 16},
                      SizeCase{"Tallest that draws", 16, 16384}, SizeCase{"Widest that draws", 16384, 16},
                      SizeCase{"Largest that draws", 16384, 16384}, SizeCase{"One pixel", 1, 1}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return test_name(info.param.label); });

// A title made of `count` copies of `unit`, after `lead`.
struct TitleCase {
    const char* label;
    const char* lead;
    const char* unit;
    std::size_t count;
    std::size_t shown_bytes;  // how many leading bytes of it the window gets
};

class WindowTitle : public DisplayLimits, public ::testing::WithParamInterface<TitleCase> {
protected:
    static std::string title() {
        const TitleCase& c = GetParam();
        std::string text = c.lead;
        text.reserve(text.size() + c.count * std::char_traits<char>::length(c.unit));
        for (std::size_t i = 0; i < c.count; ++i) {
            text += c.unit;
        }
        return text;
    }

    // In the child: the opening with the case's title and the library's line on standard
    // output, if any, and whether the window's title is exactly the expected leading part
    // of it. Standard error is left out: under Wayland, Pango (drawing libdecor's title
    // bar) warns there about a title that is not UTF-8.
    void open_with_title() {
        const std::string text = title();
        const CallOutcome opened = call("initSDL", {host_string(text.c_str()), host_int(64), host_int(48)});
        std::printf("initSDL: %s out '%s'\n", describe(opened.result).c_str(), opened.out.c_str());
        const char* shown = library_window() != nullptr ? SDL_GetWindowTitle(library_window()) : nullptr;
        const std::string expected = text.substr(0, GetParam().shown_bytes);
        std::printf("title %s\n", shown == nullptr ? "missing" : shown == expected ? "as expected" : "different");
        if (shown != nullptr && shown != expected) {
            std::printf("%zu bytes instead of %zu\n", std::string(shown).size(), expected.size());
        }
    }
};

TEST_P(WindowTitle, IsShownWholeOrCutAtACharacterBoundary) {
    const ChildOutcome child = run_in_child([this] { open_with_title(); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "initSDL: INT 0 out ''\ntitle as expected\n");
}

// Titles up to 2047 bytes are shown whole; longer ones lose what follows the last whole
// UTF-8 character within 2047 bytes. Wayland hung from 4084 bytes, X11 ended the process
// from 16,777,185.
INSTANTIATE_FOR_DRIVER(
    DRELM_TEST_DRIVER_PREFIX, WindowTitle,
    ::testing::Values(TitleCase{"Past the X request limit", "", "t", 16777185, 2047},
                      TitleCase{"At the X request limit", "", "t", 16777184, 2047},
                      TitleCase{"Past the Wayland message limit", "", "t", 4084, 2047},
                      TitleCase{"Longest shown whole", "", "t", 2047, 2047}, TitleCase{"One byte too long", "", "t", 2048, 2047},
                      TitleCase{"Two-byte characters", "", "\xC3\xA9", 1024, 2046},
                      TitleCase{"Three-byte characters", "", "\xE2\x82\xAC", 683, 2046},
                      TitleCase{"Four-byte characters", "", "\xF0\x9F\x98\x80", 512, 2044},
                      TitleCase{"Four-byte characters after one byte", "a", "\xF0\x9F\x98\x80", 512, 2045},
                      TitleCase{"Four-byte characters ending at the limit", "abc", "\xF0\x9F\x98\x80", 512, 2047},
                      TitleCase{"Ten megabytes of two-byte characters", "", "\xC3\xA9", 5000000, 2046},
                      TitleCase{"Continuation bytes only", "", "\x80", 5000, 2047}, TitleCase{"Empty", "", "", 0, 0}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return test_name(info.param.label); });

}  // namespace
