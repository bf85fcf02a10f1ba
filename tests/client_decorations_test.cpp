// The library under a compositor that answers a window's request for server-side
// decorations with client-side ones (cage, see fixtures/cage.sh; kwin 6 without a
// decoration plugin does the same). SDL 3.2 shows the window again with libdecor then,
// and waits for ever in SDL_CreateWindowAndRenderer after that, unless libdecor is
// preferred from the start, as the library has it for its own SDL_Init on SDL 3.2 (see
// sdl_share.cpp). The openings run in a child process, which the deadline ends if one
// hangs. cage is a kiosk: it fits the window to its output, cage 0.2 (Debian 13) while SDL
// shows it, before initSDL returns, cage 0.1.4 (Debian 12) only after its first frame, so the
// frame read back holds the canvas fitted to the output or as it was asked for.
#include <chrono>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "screen_picture.h"
#include "support.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr auto kDeadline = std::chrono::seconds(30);

class ClientDecorations : public LibraryTest {
protected:
    ClientDecorations() : LibraryTest("wayland") {}

    void SetUp() override { ASSERT_TRUE(use_test_cage()); }

    // In the child: the call's result and drelm's lines, on one line of the report.
    void report(const char* name, std::vector<TarvelValue> args = {}) {
        const CallOutcome outcome = call(name, std::move(args));
        std::printf("%s %d '%s'\n", name, outcome.result.data.int_val, (outcome.out + outcome.err).c_str());
    }

    // In the child: whether the frame read back shows the canvas letterboxed in it, its top
    // left quarter red (kInk) on the background (kBackground). The edges of a scaled canvas
    // may fall a pixel either way; a canvas shown as it is must be exact.
    static void report_frame() {
        const Frame frame = read_frame();
        Image picture{frame.width, frame.height, {}};
        for (const std::uint32_t pixel : frame.pixels) {
            picture.pixels.push_back(pixel >> 8);
        }
        const Box whole{0, 0, frame.width - 1, frame.height - 1};
        const Box canvas = letterboxed(kWidth, kHeight, whole);
        const Box red = scaled_part(canvas, kWidth, kHeight, kWidth / 2, kHeight / 2);
        const Picture seen = look(picture, whole);
        const bool scaled = canvas.width() != kWidth || canvas.height() != kHeight;
        const auto matches = [scaled](const Box& a, const Box& b) {
            return scaled ? near(a, b) : describe_box(a) == describe_box(b);
        };
        if (matches(seen.lit, canvas) && matches(seen.ink, red) && seen.foreign == 0) {
            std::printf("frame as drawn\n");
            return;
        }
        std::printf("frame of %dx%d: canvas %s, red %s, %zu pixels of other colours; expected canvas %s, red %s\n",
                    frame.width, frame.height, describe_box(seen.lit).c_str(), describe_box(seen.ink).c_str(),
                    seen.foreign, describe_box(canvas).c_str(), describe_box(red).c_str());
    }
};

// Twice: SDL_Quit, at cleanup, forgets what the first opening preferred.
TEST_F(ClientDecorations, InitSdlOpensTheWindowAndItDraws) {
    constexpr int kOpenings = 2;
    const ChildOutcome child = run_in_child(
        [&] {
            for (int opening = 0; opening < kOpenings; ++opening) {
                report("initSDL", {host_string("client decorations"), host_int(kWidth), host_int(kHeight)});
                report("getWindowSize", ints({0}));
                report("getWindowSize", ints({1}));
                report("clearRenderer", ints({0, 0, 0x60}));
                report("drawRect", ints({0, 0, kWidth / 2, kHeight / 2, 0xC8, 0x28, 0x28}));
                report_frame();
                report("renderFrame");
                while (call("pollEvent").result.data.int_val > 0) {
                }
                report("cleanup");
            }
        },
        scaled(kDeadline));
    std::string expected;
    for (int opening = 0; opening < kOpenings; ++opening) {
        expected += "initSDL 0 ''\n"
                    "getWindowSize 320 ''\n"
                    "getWindowSize 240 ''\n"
                    "clearRenderer 0 ''\n"
                    "drawRect 0 ''\n"
                    "frame as drawn\n"
                    "renderFrame 0 ''\n"
                    "cleanup 0 ''\n";
    }
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, expected);
}

}  // namespace
