// X servers that offer no GLX: an Xvfb started without the extension, and one that lets a
// client in with an untrusted cookie (as ssh -X does with ForwardX11Trusted no), which
// shows that client BIG-REQUESTS and XC-MISC alone. The library's OpenGL window opens there
// through EGL and draws as over GLX. Each case runs in a child process on an Xvfb of the
// child's own, whose screen the window fills; the child's standard output is the
// transcript.
#include <SDL3/SDL.h>
#include <SDL3/SDL_egl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "demo_support.h"
#include "private_x_server.h"
#include "support.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);
constexpr auto kScreenDeadline = std::chrono::seconds(10);
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::uint32_t kBackground = 0x000060;
constexpr std::uint32_t kInk = 0xC87828;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void say_call(const HostLibrary& lib, const char* name, std::vector<TarvelValue> args = {}) {
    say(std::string(name) + ": " + describe(lib.call(name, std::move(args))));
}

std::vector<TarvelValue> inked(std::initializer_list<std::int32_t> geometry) {
    std::vector<TarvelValue> args = ints(geometry);
    for (const std::int32_t channel : {0xC8, 0x78, 0x28}) {
        args.push_back(host_int(channel));
    }
    return args;
}

// A filled and an outlined rectangle, a diagonal line, a point and a disc.
void draw_scene(const HostLibrary& lib) {
    lib.call("clearRenderer", ints({0x00, 0x00, 0x60}));
    lib.call("drawRect", inked({20, 30, 100, 50}));
    lib.call("drawRectOutline", inked({150, 20, 60, 40}));
    lib.call("drawLine", inked({10, 200, 110, 100}));
    lib.call("setPixel", inked({300, 5}));
    lib.call("drawCircle", inked({240, 160, 50}));
}

bool inked_at(int x, int y) {
    const bool filled = x >= 20 && x < 120 && y >= 30 && y < 80;
    const bool outline = x >= 150 && x < 210 && y >= 20 && y < 60 && (x == 150 || x == 209 || y == 20 || y == 59);
    const bool line = x + y == 210 && x >= 10 && x <= 110;
    return filled || outline || line || (x == 300 && y == 5) || in_disc(x, y, 240, 160, 50);
}

// "as drawn", or how many of the pixels (0xRRGGBB) differ from the scene and the first of them.
std::string compare_with_scene(int w, int h, const std::function<std::uint32_t(int x, int y)>& pixel) {
    if (w != kWidth || h != kHeight) {
        return std::to_string(w) + "x" + std::to_string(h) + " pixels";
    }
    std::size_t wrong = 0;
    std::string first;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (pixel(x, y) != (inked_at(x, y) ? kInk : kBackground) && wrong++ == 0) {
                first = " first at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return wrong == 0 ? "as drawn" : std::to_string(wrong) + " of " + std::to_string(w * h) + " pixels wrong," + first;
}

// The frame in the renderer, read back before it is presented.
void say_frame() {
    const Frame frame = read_frame();
    say("frame: " + compare_with_scene(frame.width, frame.height, [&](int x, int y) { return frame.at(x, y) >> 8; }));
}

// The server's screen, which the window fills, once it shows the presented scene or the
// time is up.
void say_screen(const std::string& screen_dir) {
    const auto end = std::chrono::steady_clock::now() + scaled(kScreenDeadline);
    std::string shown;
    do {
        const Image screen = read_x_screen(screen_dir);
        shown = compare_with_scene(screen.width, screen.height,
                                   [&](int x, int y) { return screen.pixels[static_cast<std::size_t>(y) * screen.width + x]; });
        if (shown == "as drawn") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    say("screen: " + shown);
}

// How SDL made the window's OpenGL context, and whether the library left SDL's choice
// between the two to the host's next window.
void say_gl() {
    const char* renderer_name = SDL_GetRendererName(library_renderer());
    say(std::string("renderer: ") + (renderer_name != nullptr ? renderer_name : "none") + " through " +
        (SDL_EGL_GetCurrentDisplay() != nullptr ? "EGL" : "GLX"));
    const char* hint = SDL_GetHint(SDL_HINT_VIDEO_FORCE_EGL);
    say(std::string("SDL_VIDEO_FORCE_EGL: ") + (hint != nullptr ? hint : "unset"));
}

// Opens, draws the scene and presents it; then closes, and opens once more.
void open_draw_and_open_again(const HostLibrary& lib, const std::string& screen_dir) {
    say_call(lib, "initSDL", {host_string("drelm without GLX"), host_int(kWidth), host_int(kHeight)});
    if (library_window() == nullptr) {
        say_call(lib, "renderFrame");
    } else {
        say_gl();
        // The X server would draw the pointer into the screen that is read back.
        SDL_HideCursor();
        draw_scene(lib);
        say_frame();
        say_call(lib, "renderFrame");
        say_screen(screen_dir);
        say_call(lib, "cleanup");
    }
    say_call(lib, "initSDL", {host_string("drelm without GLX"), host_int(kWidth), host_int(kHeight)});
    say_call(lib, "cleanup");
    // The second start of SDL's video, through EGL, is the library's own too: with nothing
    // else in the process holding SDL, cleanup ends all of it.
    say(std::string("SDL after cleanup: ") + (SDL_WasInit(0) == 0 ? "ended" : "still started"));
}

enum class Client { trusted, untrusted };

struct ServerCase {
    const char* label;
    std::vector<std::string> xvfb_options;
    Client client;
    // Set in the host's environment.
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<std::string> transcript;
};

// The transcript of an opening through GL_API, with the hint as the host then sees it.
std::vector<std::string> opens(const std::string& gl_api, const std::string& hint) {
    return {"initSDL: INT 0",     "renderer: opengl through " + gl_api, "SDL_VIDEO_FORCE_EGL: " + hint,
            "frame: as drawn",    "renderFrame: INT 0",                 "screen: as drawn",
            "cleanup: INT 0",     "initSDL: INT 0",                     "cleanup: INT 0",
            "SDL after cleanup: ended"};
}

const std::vector<std::string> kOpensThroughEgl = opens("EGL", "unset");

const std::vector<std::string> kFailsForWantOfGlx = {
    "Window could not be created! SDL Error: GLX is not supported",
    "initSDL: INT 1",
    "Cannot render frame, please run !drelm:initSDL first",
    "renderFrame: INT -1",
    "Window could not be created! SDL Error: GLX is not supported",
    "initSDL: INT 1",
    "cleanup: INT 0",
    "SDL after cleanup: ended",
};

const std::vector<std::string> kNoGlx = {"-extension", "GLX"};

// A name that libglvnd's EGL finds no vendor library under: EGL fails as on a system
// without Mesa's EGL.
const std::pair<const char*, const char*> kNoEglVendor = {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"};

void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.label;
}

class X11WithoutGlx : public ::testing::TestWithParam<ServerCase> {};

TEST_P(X11WithoutGlx, OpensWhereGlxOrEglMakesTheWindow) {
    const ServerCase& c = GetParam();
    const ChildOutcome child = run_in_child(
        [&c] {
            const std::string screen_dir = temporary_path("screen");
            mkdir(screen_dir.c_str(), 0700);
            std::vector<std::string> options = c.xvfb_options;
            options.insert(options.end(), {"-fbdir", screen_dir});
            PrivateXServer server(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", options);
            const std::string display =
                c.client == Client::untrusted ? server.start_with_access_control() : server.start();
            const std::string authority = c.client == Client::untrusted ? server.untrusted_authority() : "";
            if (display.empty() || (c.client == Client::untrusted && authority.empty())) {
                say("no Xvfb, or no untrusted cookie for it");
                return;
            }
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEO_DRIVER", "x11", 1);
            if (!authority.empty()) {
                setenv("XAUTHORITY", authority.c_str(), 1);
            }
            for (const auto& [name, value] : c.environment) {
                setenv(name, value, 1);
            }
            HostLibrary lib(library_path());
            lib.init();
            open_draw_and_open_again(lib, screen_dir);
            std::filesystem::remove_all(screen_dir);
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    std::string expected;
    for (const std::string& line : c.transcript) {
        expected += line + "\n";
    }
    EXPECT_EQ(child.report, expected);
}

// The window of a server with GLX is made through GLX, as ever; the user's own choice of
// SDL_VIDEO_FORCE_EGL stands, either way; where neither GLX nor EGL can make the window,
// the line says what the server lacks.
INSTANTIATE_TEST_SUITE_P(
    X11, X11WithoutGlx,
    ::testing::Values(
        ServerCase{"an Xvfb without GLX", kNoGlx, Client::trusted, {}, kOpensThroughEgl},
        ServerCase{"an untrusted client", {}, Client::untrusted, {}, kOpensThroughEgl},
        ServerCase{"an Xvfb with GLX", {}, Client::trusted, {}, opens("GLX", "unset")},
        ServerCase{"an Xvfb with GLX, SDL_VIDEO_FORCE_EGL=1", {}, Client::trusted, {{"SDL_VIDEO_FORCE_EGL", "1"}},
                   opens("EGL", "1")},
        ServerCase{"an Xvfb without GLX, SDL_VIDEO_FORCE_EGL=0", kNoGlx, Client::trusted,
                   {{"SDL_VIDEO_FORCE_EGL", "0"}}, kFailsForWantOfGlx},
        ServerCase{"an Xvfb without GLX, and no EGL", kNoGlx, Client::trusted, {kNoEglVendor}, kFailsForWantOfGlx},
        ServerCase{"an untrusted client, and no EGL", {}, Client::untrusted, {kNoEglVendor}, kFailsForWantOfGlx}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return test_name(info.param.label); });

// A host that uses SDL itself chooses GLX with the hint before the opening; it stands too.
TEST(X11WithoutGlx, AHostsOwnChoiceOfGlxStands) {
    const ChildOutcome child = run_in_child(
        [] {
            PrivateXServer server("640x480x24", kNoGlx);
            const std::string display = server.start();
            if (display.empty()) {
                say("no Xvfb");
                return;
            }
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEO_DRIVER", "x11", 1);
            HostLibrary lib(library_path());
            lib.init();
            SDL_SetHint(SDL_HINT_VIDEO_FORCE_EGL, "0");
            say_call(lib, "initSDL", {host_string("drelm without GLX"), host_int(kWidth), host_int(kHeight)});
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report, kFailsForWantOfGlx[0] + "\n" + kFailsForWantOfGlx[1] + "\n");
}

}  // namespace
