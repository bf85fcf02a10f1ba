// The library under a compositor that answers a window's request for server-side
// decorations with client-side ones (cage, see fixtures/cage.sh; kwin 6 without a
// decoration plugin does the same). SDL 3.2 shows the window again with libdecor then,
// and waits for ever in SDL_CreateWindowAndRenderer after that, unless libdecor is
// preferred from the start, as the library has it before every SDL_Init on SDL 3.2 (see
// lifecycle.cpp). The openings run in a child process, which the deadline ends if one
// hangs.
#include <chrono>
#include <cstdio>
#include <string>

#include "child_process.h"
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
                report("clearRenderer", ints({0, 0, 96}));
                report("drawRect", ints({0, 0, kWidth / 2, kHeight / 2, 200, 40, 40}));
                std::printf("red pixels %zu\n", read_frame().count(rgba(200, 40, 40)));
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
                    "red pixels 19200\n"
                    "renderFrame 0 ''\n"
                    "cleanup 0 ''\n";
    }
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, expected);
}

}  // namespace
