// Each of the library's lines is in the host's standard output or standard error when the
// call that wrote it returns, whatever the host's buffering of the streams: a host that
// writes with write(2) itself, or ends with _exit, loses what stdio still holds. Each case
// runs in a child whose streams are a pipe with stdio's full buffering, makes the one call
// that writes the line, and ends with _exit at once.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "child_process.h"
#include "private_x_server.h"
#include "support.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);

struct Case {
    const char* label;
    const char* video_driver;
    // Calls, if any, that bring the library to the state the call needs; they write nothing.
    std::function<void(const HostLibrary&, PrivateXServer&)> before;
    const char* name;
    std::vector<TarvelValue> args;
    // The line, or the start of a line that ends in SDL's words.
    const char* line;
};

void open_display(const HostLibrary& lib, PrivateXServer&) {
    lib.call("initSDL", {host_string("drelm flush"), host_int(64), host_int(48)});
}

// The frames presented after the server went find it lost; the next poll tells it.
void open_and_lose_display(const HostLibrary& lib, PrivateXServer& server) {
    open_display(lib, server);
    for (int events = 0; events < 1000 && lib.call("pollEvent") != host_int(-1); ++events) {
    }
    server.kill_and_wait();
    for (int frame = 0; frame < 2; ++frame) {
        lib.call("renderFrame");
    }
}

void nothing(const HostLibrary&, PrivateXServer&) {}

const std::vector<TarvelValue> kOpening = {host_string("drelm flush"), host_int(64), host_int(48)};

const Case kCases[] = {
    {"guard line", "offscreen", nothing, "pollEvent", {}, "Cannot poll event, please run !drelm:initSDL first\n"},
    {"argument count", "offscreen", nothing, "initSDL", {host_string("t"), host_int(1)},
     "Error: Expected at least 3 arguments, got 2\n"},
    {"argument kind", "offscreen", nothing, "delay", {host_string("t")},
     "Error: Argument 1 must be of type TARVEL_INT\n"},
    {"window size", "offscreen", nothing, "initSDL", {host_string("t"), host_int(0), host_int(48)},
     "Invalid window dimensions\n"},
    {"SDL's start", "drelm-none", nothing, "initSDL", kOpening,
     "SDL could not initialize! SDL Error: drelm-none not available\n"},
    // SDL's dummy driver has no OpenGL.
    {"window creation", "dummy", nothing, "initSDL", kOpening, "Window could not be created! SDL Error: "},
    {"display lost", "x11", open_and_lose_display, "pollEvent", {},
     "Display lost! The connection to the X server is broken\n"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

class MessageFlush : public ::testing::TestWithParam<Case> {};

TEST_P(MessageFlush, TheLineIsInThePipeWhenTheCallReturns) {
    const Case& c = GetParam();
    const ChildOutcome child = run_in_child(
        [&c] {
            PrivateXServer server;
            if (std::string(c.video_driver) == "x11") {
                const std::string display = server.start();
                if (display.empty()) {
                    std::printf("no Xvfb\n");
                    return;
                }
                setenv("DISPLAY", display.c_str(), 1);
            }
            setenv("SDL_VIDEO_DRIVER", c.video_driver, 1);
            dup2(STDOUT_FILENO, STDERR_FILENO);
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
            HostLibrary lib(library_path());
            lib.init();
            c.before(lib, server);
            std::vector<TarvelValue> args = c.args;
            lib.call(c.name, args);
            _exit(0);
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    const std::string lines = drelm_lines(child.report);
    EXPECT_EQ(lines.substr(0, std::string(c.line).size()), c.line) << child.report;
    EXPECT_EQ(lines.find('\n'), lines.size() - 1) << "one line of drelm's:\n" << child.report;
}

INSTANTIATE_TEST_SUITE_P(EachLine, MessageFlush, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return test_name(info.param.label); });

}  // namespace
