// The library's X connections among the process's own: a screen SDL cannot draw on, the
// process's X error handlers while the display is open and after it closed, and errors on
// SDL's connections that SDL does not catch. Each case runs in a child process on an Xvfb
// of the child's own; the child's standard output is the transcript.
#include <SDL3/SDL.h>
#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "child_process.h"
#include "host_x_connection.h"
#include "private_x_server.h"
#include "support.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void say_call(const HostLibrary& lib, const char* name, std::vector<TarvelValue> args = {}) {
    say(std::string(name) + ": " + describe(lib.call(name, args)));
}

void open_display(const HostLibrary& lib) {
    say_call(lib, "initSDL", {host_string("drelm x11"), host_int(64), host_int(48)});
}

// Points the library at the server; false, with a line, when Xvfb did not start.
bool use_server(PrivateXServer& server, const char* video_driver) {
    const std::string display = server.start();
    if (display.empty()) {
        say("no Xvfb");
        return false;
    }
    setenv("DISPLAY", display.c_str(), 1);
    if (video_driver != nullptr) {
        setenv("SDL_VIDEO_DRIVER", video_driver, 1);
    } else {
        // SDL tries Wayland too, which must find no compositor.
        unsetenv("SDL_VIDEO_DRIVER");
        setenv("WAYLAND_DISPLAY", "drelm-no-compositor", 1);
    }
    return true;
}

const std::string kEightBitRefusal =
    "SDL could not initialize! SDL Error: The X server's screen is 8 bits deep; SDL draws only on true-colour "
    "screens of more than 8 bits\n";

// SDL 3.2 crashes in its own cleanup on such a screen; drelm refuses it first, whichever
// way SDL comes to its X11 driver, and the library can be opened again.
TEST(X11Connection, AScreenOfEightBitsIsRefusedWithALine) {
    for (const char* driver : {"x11", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(driver != nullptr ? driver : "SDL_VIDEO_DRIVER unset");
        const ChildOutcome child = run_in_child(
            [driver] {
                PrivateXServer server("640x480x8");
                if (!use_server(server, driver)) {
                    return;
                }
                HostLibrary lib(library_path());
                lib.init();
                open_display(lib);
                say_call(lib, "pollEvent");
                open_display(lib);
                say_call(lib, "cleanup");
            },
            scaled(kDeadline));
        EXPECT_EQ(child.ending, "exited 0") << child.report;
        EXPECT_EQ(child.report, kEightBitRefusal + "initSDL: INT 1\n" +
                                    "Cannot poll event, please run !drelm:initSDL first\npollEvent: INT -1\n" +
                                    kEightBitRefusal + "initSDL: INT 1\ncleanup: INT 0\n");
    }
}

void kill_server(PrivateXServer& server) {
    server.kill_and_wait();
    say("-- X server killed");
}

// The refusal leaves nothing of its reason behind: the next opening, with the server gone,
// fails for its own.
TEST(X11Connection, TheOpeningAfterAnEightBitScreenFailsForItsOwnReason) {
    const ChildOutcome child = run_in_child(
        [] {
            PrivateXServer server("640x480x8");
            if (!use_server(server, "x11")) {
                return;
            }
            HostLibrary lib(library_path());
            lib.init();
            open_display(lib);
            kill_server(server);
            open_display(lib);
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report, kEightBitRefusal + "initSDL: INT 1\n-- X server killed\n" +
                                "SDL could not initialize! SDL Error: x11 not available\ninitSDL: INT 1\n");
}

// The end of every case below: an error on the host's connection, and its server lost.
void host_connection_fails(PrivateXServer& server) {
    make_protocol_error_on_host_connection();
    kill_server(server);
    sync_host_connection();
    say("the host's connection was lost unnoticed");
}

const std::vector<std::string> kHostConnectionFails = {"host's error handler: error 3", "-- X server killed",
                                                      "host's I/O error handler"};

// Runs steps on the library and on a second copy: l loads the library, o opens the display,
// f presents a frame, c closes, u unloads; L, O, C and U do the same with the second copy.
// Other steps go to other_step.
template <typename OtherStep>
void run_copies(const char* steps, OtherStep other_step) {
    std::unique_ptr<HostLibrary> copies[2];
    for (const char* step = steps; *step != '\0'; ++step) {
        const bool second = std::isupper(static_cast<unsigned char>(*step)) != 0;
        std::unique_ptr<HostLibrary>& lib = copies[second ? 1 : 0];
        switch (std::tolower(static_cast<unsigned char>(*step))) {
        case 'l':
            lib = second ? load_second_copy() : std::make_unique<HostLibrary>(library_path());
            lib->init();
            break;
        case 'o':
            open_display(*lib);
            break;
        case 'f':
            say_call(*lib, "renderFrame");
            break;
        case 'c':
            say_call(*lib, "cleanup");
            break;
        case 'u':
            lib.reset();
            say("unloaded");
            break;
        default:
            other_step(*step);
        }
    }
}

// A host with an X connection and error handlers of its own, set before it loads the
// library: its handlers see its connection's errors and its loss while the library has the
// display open, and after the library closed it, also when it has been opened again, and
// after the library is gone, also where a second copy of the library opened its display
// on SDL's video that the first copy started, and either copy closed first. Set while the
// display is open, they stay the host's when the library closes it.
TEST(X11Connection, TheHostsOwnErrorHandlersKeepTheHostsConnection) {
    struct Case {
        const char* label;
        // h opens the host's connection and sets its handlers; the others as run_copies has
        // them
        const char* steps;
        std::vector<std::string> transcript;
    };
    const std::vector<std::string> two_copies = {"initSDL: INT 0", "initSDL: INT 0", "cleanup: INT 0", "unloaded",
                                                 "cleanup: INT 0", "unloaded"};
    const Case cases[] = {
        {"with the display open", "hlof", {"initSDL: INT 0", "renderFrame: INT 0"}},
        {"after a closing", "hlofcoc",
         {"initSDL: INT 0", "renderFrame: INT 0", "cleanup: INT 0", "initSDL: INT 0", "cleanup: INT 0"}},
        {"after the unloading", "hlofcu", {"initSDL: INT 0", "renderFrame: INT 0", "cleanup: INT 0", "unloaded"}},
        {"after the unloading with the display open", "hlofu", {"initSDL: INT 0", "renderFrame: INT 0", "unloaded"}},
        {"set while the display is open, after the closing", "lohc", {"initSDL: INT 0", "cleanup: INT 0"}},
        {"after two copies, the first to open closing first", "hlLoOcuCU", two_copies},
        {"after two copies, the last to open closing first", "hlLoOCUcu", two_copies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ChildOutcome child = run_in_child(
            [&c] {
                PrivateXServer server;
                if (!use_server(server, "x11")) {
                    return;
                }
                bool opened = true;
                run_copies(c.steps, [&opened](char) { opened = opened && open_host_connection(std::getenv("DISPLAY")); });
                if (!opened) {
                    say("the host's connection did not open");
                    return;
                }
                host_connection_fails(server);
            },
            scaled(kDeadline));
        EXPECT_EQ(child.ending, "exited 3") << child.report;
        std::string expected;
        for (const std::vector<std::string>* part : {&c.transcript, &kHostConnectionFails}) {
            for (const std::string& line : *part) {
                expected += line + "\n";
            }
        }
        EXPECT_EQ(child.report, expected);
    }
}

// Where a second copy of the library opened its display on SDL's video that the first copy
// started, SDL's connections were set up by the first: once it has closed and is unloaded,
// a break of those connections under the second copy's display goes to libX11's own exit
// handler, which ends the process, and to nothing of the unloaded copy's. That handler is
// reached when the process's I/O error handler returns, as the host's does here.
TEST(X11Connection, ALostServerUnderTheSecondCopyReachesNothingOfTheUnloadedFirst) {
    const ChildOutcome child = run_in_child(
        [] {
            PrivateXServer server;
            if (!use_server(server, "x11") || !open_host_connection(std::getenv("DISPLAY"))) {
                return;
            }
            let_host_io_error_handler_return();
            run_copies("lLoOfcuFkC", [&server](char) { kill_server(server); });
            // Only with the exit handler of the unloaded copy's left set would this come.
            say("the second copy's display was lost unnoticed");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 1") << child.report;
    EXPECT_EQ(child.report, "initSDL: INT 0\ninitSDL: INT 0\nrenderFrame: INT 0\ncleanup: INT 0\nunloaded\n"
                            "renderFrame: INT 0\n-- X server killed\nhost's I/O error handler returns\n");
}

// Where the closing ends SDL's video, SDL has closed its connections and libX11 has freed
// their records: the library touches none of them after that, so a closing followed by
// another opening and closing leaves the heap as it was. A touch of a freed record does
// not show on the common heap, and AddressSanitizer does not see into libX11; here the heap
// gives each record a mapping of its own, unmapped when freed, and the touch ends the
// process with SIGSEGV.
TEST(X11Connection, TheClosingTouchesNoConnectionThatSdlClosed) {
    const ChildOutcome child = run_in_child(
        [] {
            PrivateXServer server;
            if (!use_server(server, "x11")) {
                return;
            }
            mallopt(M_MMAP_THRESHOLD, static_cast<int>(x_connection_record_size()));
            run_copies("lofcofcu", [](char) {});
            say(std::string("SDL after the closings: ") + (SDL_WasInit(0) == 0 ? "ended" : "still started"));
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report, "initSDL: INT 0\nrenderFrame: INT 0\ncleanup: INT 0\n"
                            "initSDL: INT 0\nrenderFrame: INT 0\ncleanup: INT 0\nunloaded\n"
                            "SDL after the closings: ended\n");
}

// An error on one of SDL's connections that SDL does not catch itself, as the BadValue of
// X_GLXCreateContext under a small `ulimit -v`: libX11's default handler would end the
// host, and a host's own handler is not told about connections it does not know.
TEST(X11Connection, AnErrorOnSdlsConnectionLeavesTheHostRunning) {
    for (const bool host_has_handlers : {false, true}) {
        SCOPED_TRACE(host_has_handlers ? "the host's handlers" : "libX11's default handlers");
        const ChildOutcome child = run_in_child(
            [host_has_handlers] {
                PrivateXServer server;
                if (!use_server(server, "x11") ||
                    (host_has_handlers && !open_host_connection(std::getenv("DISPLAY")))) {
                    return;
                }
                HostLibrary lib(library_path());
                lib.init();
                open_display(lib);
                SDL_Window* window = library_window();
                void* sdl_display = SDL_GetPointerProperty(SDL_GetWindowProperties(window),
                                                           SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
                if (sdl_display == nullptr) {
                    say("no X display of SDL's");
                    return;
                }
                make_protocol_error_on(sdl_display);
                say_call(lib, "renderFrame");
                say_call(lib, "cleanup");
            },
            scaled(kDeadline));
        EXPECT_EQ(child.ending, "exited 0") << child.report;
        EXPECT_EQ(child.report, "initSDL: INT 0\nrenderFrame: INT 0\ncleanup: INT 0\n");
    }
}

}  // namespace
