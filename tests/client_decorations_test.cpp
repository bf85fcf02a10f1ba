// The library under a compositor that answers a window's request for server-side
// decorations with client-side ones (cage, see fixtures/cage.sh; kwin 6 without a
// decoration plugin does the same). SDL 3.2 shows the window again with libdecor then,
// and waits for ever in SDL_CreateWindowAndRenderer after that, unless libdecor is
// preferred from the start, as the library has it for its own SDL_Init on SDL 3.2 (see
// sdl_share.cpp). The openings run in a child process, which the deadline ends if one
// hangs. cage is a kiosk: it fits the window to its output, cage 0.2 (Debian 13) while SDL
// shows it, before initSDL returns, cage 0.1.4 (Debian 12) only after its first frame, so the
// frame read back holds the canvas fitted to the output or as it was asked for. cage
// maximises the window to its whole output, which it shows without the title bar that
// libdecor draws for a maximised window: the window is made fullscreen there (see
// kiosk_window.cpp), and the output read back with grim shows the canvas over all of it. A
// window that its user maximises on a desktop, weston's desktop shell, stays maximised,
// with its title bar.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "child_process.h"
#include "private_compositor.h"
#include "real_input.h"
#include "screen_picture.h"
#include "support.h"
#include "x11_input.h"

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

// In the child: draws the scene until cage's whole output, read with grim, shows it
// letterboxed over the output, or the time is up.
TEST_F(ClientDecorations, TheCanvasCoversTheWholeOutput) {
    if (SDL_GetVersion() < SDL_VERSIONNUM(3, 4, 0)) {
        GTEST_SKIP() << "cage 0.1.4 (Debian 12) maximises the window only after its first frame, with libdecor's "
                        "title bar in its size, and shows a strip of the output black (see kiosk_window.cpp)";
    }
    const ChildOutcome child = run_in_child(
        [&] {
            open_display(kWidth, kHeight, "drelm kiosk");
            SDL_HideCursor();
            const std::string path = temporary_path("cage-output.png");
            const auto read_output = [&] {
                const ToolRun grim = run_tool("grim", {path});
                return grim.exit_code == 0 ? read_png(path) : Image{};
            };
            const Image first = read_output();
            const Box output{0, 0, first.width - 1, first.height - 1};
            const auto show = [&] {
                while (call("pollEvent").result.data.int_val != -1) {
                }
                call("clearRenderer", ints({0, 0, 0x60}));
                call("drawRect", ints({0, 0, kWidth / 2, kHeight / 2, 0xC8, 0x28, 0x28}));
                call("renderFrame");
            };
            const std::string seen = wait_for_scene(read_output, output, kWidth, kHeight,
                                                    std::chrono::steady_clock::now() + scaled(std::chrono::seconds(15)),
                                                    show);
            std::printf("output of %dx%d: %s\n", first.width, first.height, seen.c_str());
            std::remove(path.c_str());
            report("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "output of 1280x720: as expected\ncleanup 0 ''\n");
}

// The user maximises the window on a desktop whose panel takes part of the output, and
// restores it: it keeps its title bar throughout, and is never made fullscreen.
class MaximisedOnADesktop : public LibraryTest {
protected:
    MaximisedOnADesktop() : LibraryTest("wayland") {}

    void SetUp() override { ASSERT_TRUE(compositor_.start()); }

    // In the child: frames and polls for a while, as a script goes on drawing.
    void draw_for_a_while() {
        const auto until = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(1500));
        while (std::chrono::steady_clock::now() < until) {
            while (call("pollEvent").result.data.int_val != -1) {
            }
            call("clearRenderer", ints({0, 0, 0x60}));
            call("renderFrame");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static std::string describe_window() {
        SDL_Window* const shown = library_window();
        const SDL_WindowFlags flags = SDL_GetWindowFlags(shown);
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(shown, &w, &h);
        return std::string((flags & SDL_WINDOW_MAXIMIZED) != 0 ? "maximised" : "not maximised") + ", " +
               ((flags & SDL_WINDOW_BORDERLESS) != 0 ? "without" : "with") + " its title bar, " + std::to_string(w) +
               "x" + std::to_string(h);
    }

    PrivateCompositor compositor_{"desktop"};
};

TEST_F(MaximisedOnADesktop, KeepsItsTitleBar) {
    const ChildOutcome child = run_in_child(
        [&] {
            open_display(kWidth, kHeight, "drelm maximised");
            draw_for_a_while();
            std::printf("opened: %s\n", describe_window().c_str());
            SDL_MaximizeWindow(library_window());
            draw_for_a_while();
            std::printf("maximised: %s\n", describe_window().c_str());
            SDL_RestoreWindow(library_window());
            draw_for_a_while();
            std::printf("restored: %s\n", describe_window().c_str());
            call("cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    // weston's panel and the title bar take rows of the 640x480 output.
    int w = 0;
    int h = 0;
    const std::size_t at = child.report.find("maximised: maximised, with its title bar, ");
    ASSERT_NE(at, std::string::npos) << child.report;
    ASSERT_EQ(std::sscanf(child.report.c_str() + at, "maximised: maximised, with its title bar, %dx%d", &w, &h), 2);
    EXPECT_EQ(w, 640);
    EXPECT_LT(h, 480);
    EXPECT_EQ(child.report, "opened: not maximised, with its title bar, 320x240\nmaximised: maximised, with its title bar, " +
                                std::to_string(w) + "x" + std::to_string(h) +
                                "\nrestored: not maximised, with its title bar, 320x240\n");
}

}  // namespace
