// The demo program run headless as a user runs it: the frames it draws, its exit
// status, and how it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "demo_support.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

TEST(DemoHeadless, SavesItsLastFrameAsAPictureOfTheScene) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    const std::string png = temporary_path("scene.png");
    DemoProcess demo({"--frames", "30", "--screenshot", png});
    ASSERT_EQ(demo.wait_for_exit(scaled(30s)), 0) << demo.out() << demo.err();
    // Every call the demo makes is well formed, so the library has nothing to say.
    EXPECT_EQ(demo.out(), "");
    EXPECT_EQ(demo.err(), "");
    const Image image = read_png(png);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    // A sky gradient, stars, a moon, lit windows: far more than a few flat colours.
    EXPECT_GT(distinct_colours(image), 100u);
    unlink(png.c_str());
}

// Both answer on standard output without loading the library, so they work where no
// display or driver is to be had.
TEST(DemoCommandLine, HelpNamesEveryOption) {
    setenv("SDL_VIDEO_DRIVER", "no-such-driver", 1);
    DemoProcess demo({"--help"});
    ASSERT_EQ(demo.wait_for_exit(30s), 0) << demo.err();
    EXPECT_EQ(demo.whole_out().rfind("usage: drelm-demo [--library PATH] [--frames N] [--screenshot FILE.png]\n", 0), 0u)
        << demo.whole_out();
    for (const char* option : {"--library PATH", "--frames N", "--screenshot FILE.png", "--help", "--version"}) {
        EXPECT_NE(demo.whole_out().find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_EQ(demo.err(), "");
}

TEST(DemoCommandLine, VersionIsTheProjectVersion) {
    setenv("SDL_VIDEO_DRIVER", "no-such-driver", 1);
    DemoProcess demo({"--version"});
    ASSERT_EQ(demo.wait_for_exit(30s), 0) << demo.err();
    EXPECT_EQ(demo.whole_out(), "drelm-demo (drelm) " DRELM_PROJECT_VERSION "\n");
    EXPECT_EQ(demo.err(), "");
}

struct FailureCase {
    const char* name;
    const char* video_driver;
    std::vector<std::string> options;
    int status;
    bool on_stdout;  // where the first line goes: standard output, else standard error
    const char* line_start;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DemoFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DemoFailure, ExitsNonZeroWithOneExplainingLine) {
    const FailureCase& c = GetParam();
    setenv("SDL_VIDEO_DRIVER", c.video_driver, 1);
    DemoProcess demo(c.options);
    EXPECT_EQ(demo.wait_for_exit(scaled(30s)), c.status);
    const std::string message = c.on_stdout ? demo.out() : demo.err();
    const std::string other = c.on_stdout ? demo.err() : demo.out();
    EXPECT_EQ(message.rfind(c.line_start, 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_EQ(other, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoFailure,
    ::testing::Values(
        FailureCase{"NoVideoDriver", "no-such-driver", {}, 1, true, "SDL could not initialize! SDL Error: "},
        // SDL's dummy driver has no OpenGL, so the library cannot make its window.
        FailureCase{"NoWindow", "dummy", {}, 1, true, "Window could not be created! SDL Error: "},
        FailureCase{"NoLibrary", "offscreen", {"--library", "/nonexistent/libdrelm.so"}, 1, false, "drelm-demo: "},
        FailureCase{"UnwritableScreenshot", "offscreen", {"--frames", "2", "--screenshot", "/nonexistent/scene.png"}, 1, false,
                    "drelm-demo: cannot write /nonexistent/scene.png: "},
        FailureCase{"ZeroFrames", "offscreen", {"--frames", "0"}, 2, false, "drelm-demo: --frames needs a positive number"},
        // Larger than a long: strtol gives LONG_MAX for it.
        FailureCase{"FramesPastTheLargestNumber", "offscreen", {"--frames", "99999999999999999999"}, 2, false,
                    "drelm-demo: --frames needs a positive number up to 9223372036854775807, not \"99999999999999999999\""},
        FailureCase{"FramesOneMoreThanTheLargest", "offscreen", {"--frames", "9223372036854775808"}, 2, false,
                    "drelm-demo: --frames needs a positive number up to "},
        FailureCase{"UnknownOption", "offscreen", {"--fast"}, 2, false, "usage: drelm-demo "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
