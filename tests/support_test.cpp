// What the suite takes for the library's own output: its lines, picked out of everything
// that reaches the descriptors, whatever other libraries write beside them.
#include <cstdio>
#include <string>

#include "support.h"

namespace {

struct LinesCase {
    const char* name;
    const char* captured;
    const char* drelm_lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

class DrelmLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(DrelmLines, KeepsTheLibrarysLinesInOrderAndNothingElse) {
    EXPECT_EQ(drelm_lines(GetParam().captured), GetParam().drelm_lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrelmLines,
    ::testing::Values(
        LinesCase{"Nothing", "", ""},
        // What Mesa 26 writes on a compositor without a GPU.
        LinesCase{"MesaWarningsOnly",
                  "MESA-EGL: warning: failed to get driver name for fd -1\n"
                  "MESA-LOADER: failed to retrieve device information\n"
                  "ZINK: vkCreateInstance failed (VK_ERROR_INCOMPATIBLE_DRIVER)\n"
                  "egl: failed to create dri2 screen\n",
                  ""},
        LinesCase{"EveryFormBetweenForeignLines",
                  "MESA-LOADER: failed to retrieve device information\n"
                  "Cannot draw rectangle outline, please run !drelm:initSDL first\n"
                  "Invalid window dimensions\n"
                  "egl: failed to create dri2 screen\n"
                  "SDL could not initialize! SDL Error: wayland not available\n"
                  "Window could not be created! SDL Error: Could not initialize OpenGL / GLES library\n"
                  "INFO: a line of SDL's log\n"
                  "Error: Expected at least 3 arguments, got -1\n"
                  "Error: Argument 2 must be of type TARVEL_INT\n"
                  "Error: Argument 1 must be of type TARVEL_STRING\n"
                  "drelm-demo: cannot write /nonexistent/scene.png: No such file or directory\n"
                  "usage: drelm-demo [--library PATH] [--frames N] [--screenshot FILE.png]\n",
                  "Cannot draw rectangle outline, please run !drelm:initSDL first\n"
                  "Invalid window dimensions\n"
                  "SDL could not initialize! SDL Error: wayland not available\n"
                  "Window could not be created! SDL Error: Could not initialize OpenGL / GLES library\n"
                  "Error: Expected at least 3 arguments, got -1\n"
                  "Error: Argument 2 must be of type TARVEL_INT\n"
                  "Error: Argument 1 must be of type TARVEL_STRING\n"
                  "drelm-demo: cannot write /nonexistent/scene.png: No such file or directory\n"
                  "usage: drelm-demo [--library PATH] [--frames N] [--screenshot FILE.png]\n"},
        LinesCase{"RepeatedLinesStayRepeated", "Invalid window dimensions\nx\nInvalid window dimensions\n",
                  "Invalid window dimensions\nInvalid window dimensions\n"},
        LinesCase{"LastLineWithoutNewlineStaysWithout", "egl: warning\nInvalid window dimensions",
                  "Invalid window dimensions"},
        // A message is a whole line: one inside another library's line, or with more after
        // it, is not the library's.
        LinesCase{"MessageInsideAForeignLine", "libdecor: Invalid window dimensions\nInvalid window dimensions 0x0\n", ""},
        LinesCase{"SimilarButOtherMessages",
                  "Cannot open display, please run Xvfb first\nError: Expected at least one argument\n"
                  "Error: Argument 1 must be of type float\n",
                  ""}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

class CapturedCall : public LibraryTest {};

// Lines that SDL and another library write to the same descriptors while the library speaks
// are left out of what the capture returns; the library's own stay, on their streams.
TEST_F(CapturedCall, LeavesOutLinesOfOtherLibraries) {
    CapturedOutput output;
    SDL_Log("a line of SDL's log");
    std::fputs("MESA-LOADER: failed to retrieve device information\n", stderr);
    EXPECT_EQ(lib().call("renderFrame"), host_int(-1));
    std::fputs("egl: failed to create dri2 screen\n", stdout);
    EXPECT_EQ(lib().call("delay"), failure_value());
    EXPECT_EQ(output.out(), "Cannot render frame, please run !drelm:initSDL first\n");
    EXPECT_EQ(output.err(), "Error: Expected at least 1 arguments, got 0\n");
}

}  // namespace
