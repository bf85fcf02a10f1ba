// An X server that goes away while a script has the display open: each case runs a script
// in a child process on an Xvfb of the child's own, kills the server at one point of the
// script and goes on calling. The child's standard output is the transcript: each call
// with its result, and the library's own lines between them, and last how often GL asked
// the killed server for the window's size (see below).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "private_x_server.h"
#include "support.h"

// Last: Xlib defines macros such as None and Bool that break the headers above.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

// --- the window's size asked of a server that has gone ---
//
// Mesa's software GL asks the X server for the window's size at its first drawing after
// each present (XGetGeometry in GLX, xcb_get_geometry in EGL), and where the connection has
// broken takes whatever its stack held as the size: some Mesa versions then crash under the
// present, Mesa 22.3 happens to survive it. So a test cannot wait for the crash; it counts
// the requests themselves. This program exports both functions (the executable comes first
// in the search for Mesa's symbols, not in SDL's, which looks up libX11's own), counts the
// calls made from the kill of a server to the start of the next, and hands every call on.
namespace {

bool server_killed = false;
int size_requests_after_kill = 0;

template <typename Function>
Function real_function(const char* library, const char* name) {
    void* loaded = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    Function found = loaded != nullptr ? reinterpret_cast<Function>(dlsym(loaded, name)) : nullptr;
    if (loaded != nullptr) {
        dlclose(loaded);
    }
    return found;
}

void count_size_request() {
    size_requests_after_kill += server_killed ? 1 : 0;
}

}  // namespace

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned int* width,
                               unsigned int* height, unsigned int* border_width, unsigned int* depth) {
    using Real = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                            unsigned int*);
    static const auto real = real_function<Real>("libX11.so.6", "XGetGeometry");
    count_size_request();
    return real(display, drawable, root, x, y, width, height, border_width, depth);
}

extern "C" xcb_get_geometry_cookie_t xcb_get_geometry(xcb_connection_t* connection, xcb_drawable_t drawable) {
    using Real = xcb_get_geometry_cookie_t (*)(xcb_connection_t*, xcb_drawable_t);
    static const auto real = real_function<Real>("libxcb.so.1", "xcb_get_geometry");
    count_size_request();
    return real(connection, drawable);
}

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);
constexpr const char* kLostLine = "Display lost! The connection to the X server is broken";
constexpr const char* kInitFailure = "SDL could not initialize! SDL Error: ";

using Script = std::vector<std::string>;

// Polls until the queue is empty, as a frame loop does, and writes "drain:" with the codes
// it got, but for 6: the server may have sent events about the window (6) just before it
// went, which reach the queue before its loss is found.
void drain(const HostLibrary& lib) {
    std::string codes;
    for (int polls = 0; polls < 1000; ++polls) {
        const TarvelValue result = lib.call("pollEvent");
        if (result == host_int(-1)) {
            break;
        }
        if (result != host_int(6)) {
            codes += " " + describe(result);
        }
    }
    std::printf("drain:%s\n", codes.c_str());
    std::fflush(stdout);
}

// A thousand frames of drawing, without a transcript of their calls: "frames:" and the
// results that were not 0.
void draw_frames(const HostLibrary& lib) {
    std::string unexpected;
    for (int frame = 0; frame < 1000; ++frame) {
        for (const TarvelValue& result :
             {lib.call("clearRenderer", {host_int(10), host_int(20), host_int(30)}),
              lib.call("drawRect", {host_int(4), host_int(4), host_int(20), host_int(10), host_int(255), host_int(0),
                                    host_int(0)}),
              lib.call("drawCircle", {host_int(32), host_int(24), host_int(10), host_int(0), host_int(255), host_int(0)}),
              lib.call("drawLine", {host_int(0), host_int(0), host_int(63), host_int(47), host_int(0), host_int(0),
                                    host_int(255)}),
              lib.call("setPixel", {host_int(1), host_int(1), host_int(255), host_int(255), host_int(255)}),
              lib.call("renderFrame")}) {
            if (result != host_int(0)) {
                unexpected += " " + describe(result);
            }
        }
    }
    std::printf("frames:%s\n", unexpected.c_str());
    std::fflush(stdout);
}

// One call, written to the transcript as "name: result".
void write_call(const HostLibrary& lib, const std::string& name, std::vector<TarvelValue> args) {
    const TarvelValue result = lib.call(name.c_str(), std::move(args));
    // The pointer's place depends on the server's pointer; only its kind is the library's.
    const std::string shown = name == "getMousePos" ? (result.type == TARVEL_INT ? "INT" : describe(result)) : describe(result);
    std::printf("%s: %s\n", name.c_str(), shown.c_str());
    std::fflush(stdout);
}

// One call of the script, with the arguments it has here, written to the transcript;
// "drain" and "frames" stand for many calls, and "heap" writes the heap in use, in KiB.
void run_call(const HostLibrary& lib, const std::string& name) {
    if (name == "drain") {
        drain(lib);
        return;
    }
    if (name == "frames") {
        draw_frames(lib);
        return;
    }
    if (name == "heap") {
        std::printf("heap: %ld\n", held_memory().heap_kib);
        std::fflush(stdout);
        return;
    }
    std::vector<TarvelValue> args;
    if (name == "initSDL") {
        args = {host_string("drelm lost server"), host_int(64), host_int(48)};
    } else if (name == "clearRenderer") {
        args = {host_int(10), host_int(20), host_int(30)};
    } else if (name == "drawRect") {
        args = {host_int(4), host_int(4), host_int(20), host_int(10), host_int(255), host_int(0), host_int(0)};
    } else if (name == "drawCircle") {
        args = {host_int(32), host_int(24), host_int(10), host_int(0), host_int(255), host_int(0)};
    } else if (name == "getWindowSize" || name == "getMousePos") {
        args = {host_int(0)};
    } else if (name == "delay") {
        args = {host_int(50)};
    }
    write_call(lib, name, std::move(args));
}

// Points the library's next opening at a server of its own; false, with a line in the
// transcript, when Xvfb did not start.
bool use_private_server(PrivateXServer& server) {
    const std::string display = server.start();
    if (display.empty()) {
        std::printf("no Xvfb\n");
        return false;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    server_killed = false;
    return true;
}

void kill_server(PrivateXServer& server) {
    server.kill_and_wait();
    server_killed = true;
    std::printf("-- X server killed\n");
    std::fflush(stdout);
}

// The last line of each transcript.
void report_size_requests() {
    std::printf("window sizes asked of the killed server: %d\n", size_requests_after_kill);
    std::fflush(stdout);
}

// Opens the display, draws and presents a frame and empties the queue, without a
// transcript of the polls: the events that a new window gets vary with the server.
void open_and_settle(const HostLibrary& lib) {
    for (const char* name : {"initSDL", "clearRenderer", "drawRect", "renderFrame"}) {
        run_call(lib, name);
    }
    int events = 0;
    while (lib.call("pollEvent") != host_int(-1) && ++events < 1000) {
    }
}

// Runs run(lib, server) with the library loaded and its next opening pointed at a server
// of its own.
template <typename Run>
void with_private_server(Run run) {
    PrivateXServer server;
    if (!use_private_server(server)) {
        return;
    }
    HostLibrary lib(library_path());
    lib.init();
    run(lib, server);
    report_size_requests();
}

// Opens the display on a server of its own, draws and presents a frame, drains the
// queue, runs `before_kill`, kills the server, then runs `after_kill`.
void run_script(const Script& before_kill, const Script& after_kill) {
    with_private_server([&](const HostLibrary& lib, PrivateXServer& server) {
        open_and_settle(lib);
        for (const std::string& name : before_kill) {
            run_call(lib, name);
        }
        kill_server(server);
        for (const std::string& name : after_kill) {
            run_call(lib, name);
        }
    });
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The transcript against the expected lines; a line that ends in "SDL Error: " stands for
// that line with whatever SDL said.
void expect_transcript(const std::string& report, const std::vector<std::string>& expected) {
    const std::vector<std::string> got = lines_of(report);
    ASSERT_EQ(got.size(), expected.size()) << report;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (expected[i] == kInitFailure) {
            EXPECT_EQ(got[i].rfind(kInitFailure, 0), 0u) << "line " << i << " of\n" << report;
            EXPECT_GT(got[i].size(), expected[i].size()) << "line " << i << " of\n" << report;
        } else {
            EXPECT_EQ(got[i], expected[i]) << "line " << i << " of\n" << report;
        }
    }
}

constexpr const char* kNoSizeAsked = "window sizes asked of the killed server: 0";

// The transcript of a script whose server was killed: the expected lines and, last, the line
// that no window size was asked of the killed server.
void expect_loss_transcript(const std::string& report, std::vector<std::string> expected) {
    expected.emplace_back(kNoSizeAsked);
    expect_transcript(report, expected);
}

const std::vector<std::string> kOpening = {"initSDL: INT 0", "clearRenderer: INT 0", "drawRect: INT 0",
                                           "renderFrame: INT 0"};

// The calls that a script makes on a lost display, answered without the server, then the
// closing and a new opening, which SDL refuses with the server gone.
const Script kAfterTheQuit = {"pollEvent", "getLastKey", "getWindowSize", "getMousePos", "clearRenderer",
                              "drawRect",  "drawCircle", "renderFrame",   "initSDL",     "cleanup",
                              "initSDL",   "cleanup",    "pollEvent"};
const std::vector<std::string> kAfterTheQuitLines = {
    "pollEvent: INT -1",  "getLastKey: INT -1",  "getWindowSize: INT 64", "getMousePos: INT",
    "clearRenderer: INT 0", "drawRect: INT 0",   "drawCircle: INT 0",     "renderFrame: INT 0",
    "initSDL: INT 2",     "cleanup: INT 0",      kInitFailure,            "initSDL: INT 1",
    "cleanup: INT 0",     "Cannot poll event, please run !drelm:initSDL first", "pollEvent: INT -1"};

// The lines of first, then those of rest.
Script then(Script first, const Script& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

TEST(XServerLoss, DuringADelayGivesTheScriptAQuitEventAndLaterCallsAnswers) {
    const ChildOutcome child =
        run_in_child([] { run_script({"delay"}, then({"delay", "drain"}, kAfterTheQuit)); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    expect_loss_transcript(child.report, then(kOpening, then({"delay: INT 0", "-- X server killed", "delay: INT 0", kLostLine,
                                                       "drain: INT 0"},
                                                      kAfterTheQuitLines)));
}

TEST(XServerLoss, FoundByAPresentedFrameGivesTheQuitEventAtTheNextPoll) {
    const ChildOutcome child = run_in_child(
        [] { run_script({}, then({"clearRenderer", "renderFrame", "renderFrame", "drain"}, kAfterTheQuit)); },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    expect_loss_transcript(child.report,
                      then(kOpening, then({"-- X server killed", "clearRenderer: INT 0", "renderFrame: INT 0",
                                         "renderFrame: INT 0", kLostLine, "drain: INT 0"},
                                        kAfterTheQuitLines)));
}

TEST(XServerLoss, FoundOnlyByTheClosingLeavesTheNextOpeningToSdl) {
    const ChildOutcome child =
        run_in_child([] { run_script({}, {"cleanup", "initSDL", "cleanup", "cleanup"}); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    expect_loss_transcript(child.report, then(kOpening, {"-- X server killed", "cleanup: INT 0", kInitFailure,
                                                  "initSDL: INT 1", "cleanup: INT 0", "cleanup: INT 0"}));
}

// A script that goes on with its frame loop after the quit event, as one that ignores it
// does, and leaves the closing to the host's unloading of the library.
TEST(XServerLoss, AFrameLoopThatIgnoresTheQuitEventRunsOn) {
    Script loop;
    for (int frame = 0; frame < 2000; ++frame) {
        loop.insert(loop.end(), {"drain", "clearRenderer", "drawRect", "drawCircle", "renderFrame"});
    }
    const ChildOutcome child = run_in_child([&loop] { run_script({}, loop); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report.substr(0, 2000);
    const std::vector<std::string> got = lines_of(child.report);
    ASSERT_EQ(got.size(), kOpening.size() + 3 + loop.size()) << child.report.substr(0, 2000);
    EXPECT_EQ(got[kOpening.size() + 1], kLostLine);
    EXPECT_EQ(got[kOpening.size() + 2], "drain: INT 0");
    EXPECT_EQ(got[kOpening.size() + 7], "drain:");
    EXPECT_EQ(got[got.size() - 2], "renderFrame: INT 0");
    EXPECT_EQ(got.back(), kNoSizeAsked);
}

// The server gone before the first frame: the window's first present finds it lost.
TEST(XServerLoss, RightAfterTheOpeningGivesTheQuitEventAtTheFirstPoll) {
    const ChildOutcome child = run_in_child(
        [] {
            with_private_server([](const HostLibrary& lib, PrivateXServer& server) {
                run_call(lib, "initSDL");
                kill_server(server);
                for (const char* name : {"clearRenderer", "drawRect", "renderFrame", "renderFrame", "drain", "pollEvent",
                                         "cleanup"}) {
                    run_call(lib, name);
                }
            });
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    expect_loss_transcript(child.report, {"initSDL: INT 0", "-- X server killed", "clearRenderer: INT 0", "drawRect: INT 0",
                                     "renderFrame: INT 0", "renderFrame: INT 0", kLostLine, "drain: INT 0",
                                     "pollEvent: INT -1", "cleanup: INT 0"});
}

// A disc of more points than the library queues before it hands a run of them to GL,
// drawn after the server went and before a present or poll finds that: no run is handed
// over, since GL's first drawing after a present asks the server for the window's size.
TEST(XServerLoss, ALargeDiscDrawnBeforeTheLossIsFoundIsNotHandedToGl) {
    const ChildOutcome child = run_in_child(
        [] {
            with_private_server([](const HostLibrary& lib, PrivateXServer& server) {
                // 320x240 cells, the whole window: two handovers of runs before the present.
                write_call(lib, "initSDL", {host_string("drelm lost server"), host_int(320), host_int(240)});
                run_call(lib, "clearRenderer");
                run_call(lib, "renderFrame");
                while (lib.call("pollEvent") != host_int(-1)) {
                }
                kill_server(server);
                write_call(lib, "drawCircle",
                           {host_int(160), host_int(120), host_int(400), host_int(0), host_int(255), host_int(0)});
                run_call(lib, "renderFrame");
                run_call(lib, "drain");
                run_call(lib, "cleanup");
            });
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    expect_loss_transcript(child.report, {"initSDL: INT 0", "clearRenderer: INT 0", "renderFrame: INT 0", "-- X server killed",
                                     "drawCircle: INT 0", "renderFrame: INT 0", kLostLine, "drain: INT 0",
                                     "cleanup: INT 0"});
}

// A script that draws on after the quit event: the library sends nothing, and keeps
// nothing of what is drawn.
TEST(XServerLoss, DrawingOnALostDisplayHoldsNoMoreMemory) {
    const ChildOutcome child = run_in_child(
        [] { run_script({}, {"drain", "frames", "heap", "frames", "frames", "frames", "heap"}); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    const std::vector<std::string> got = lines_of(child.report);
    ASSERT_EQ(got.size(), kOpening.size() + 10) << child.report;
    const std::vector<std::string> expected = {"-- X server killed", kLostLine, "drain: INT 0", "frames:"};
    EXPECT_EQ(std::vector<std::string>(got.begin() + kOpening.size(), got.begin() + kOpening.size() + 4), expected)
        << child.report;
    EXPECT_EQ(got.back(), kNoSizeAsked);
    long first = 0;
    long last = 0;
    ASSERT_EQ(std::sscanf(got[kOpening.size() + 4].c_str(), "heap: %ld", &first), 1) << child.report;
    ASSERT_EQ(std::sscanf(got[got.size() - 2].c_str(), "heap: %ld", &last), 1) << child.report;
    // Drawing queued for a display that never takes it held some 30 KiB a frame.
    EXPECT_LE(last - first, 64) << child.report;
}

// Each opening watches its own connections: a second loss, after a new opening on
// another server, is found and told as the first was.
TEST(XServerLoss, ASecondLossAfterANewOpeningIsToldAgain) {
    const ChildOutcome child = run_in_child(
        [] {
            HostLibrary lib(library_path());
            lib.init();
            for (int server_number = 0; server_number < 2; ++server_number) {
                PrivateXServer server;
                if (!use_private_server(server)) {
                    return;
                }
                open_and_settle(lib);
                kill_server(server);
                for (const char* name : {"drain", "pollEvent", "cleanup"}) {
                    run_call(lib, name);
                }
            }
            report_size_requests();
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    const std::vector<std::string> life = then(
        kOpening, {"-- X server killed", kLostLine, "drain: INT 0", "pollEvent: INT -1", "cleanup: INT 0"});
    expect_loss_transcript(child.report, then(life, life));
}

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer looks for leaks once more when the process ends, with its threads stopped
// by a tracer of its own; in a child that ends by exit() with the display open on a
// stopped X server, that tracer crashed ("Tracer caught signal 11", in 12 of 15 runs of the
// test beside two others), and what the open display holds is in use then anyway. That
// child turns the check off.
bool leak_check_at_the_end_off = false;
#endif

// A server that is stopped rather than gone answers nothing while the display is open. A
// host that ends by exit() with the display open ends at once: the library closes a display
// left open when it is unloaded, not at the end of the process, where the closing waited
// for the server for as long as it was stopped.
TEST(XServerStopped, AHostThatEndsByExitWithTheDisplayOpenEnds) {
    PrivateXServer server;
    ASSERT_TRUE(use_private_server(server));
    const ChildOutcome child = run_in_child(
        [&server] {
            // std::exit leaves lib as it is: neither its destructor nor dlclose runs.
            const HostLibrary lib(library_path());
            lib.init();
            open_and_settle(lib);
            server.stop();
            std::printf("-- X server stopped\n");
            std::fflush(stdout);
#if defined(__SANITIZE_ADDRESS__)
            leak_check_at_the_end_off = true;
#endif
            std::exit(0);
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    expect_transcript(child.report, then(kOpening, {"-- X server stopped"}));
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_is_turned_off() {
    return leak_check_at_the_end_off ? 1 : 0;
}
#endif
