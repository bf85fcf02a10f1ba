// Opening and closing the display against real SDL 3, the guard of every guarded
// function, and delay.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;


// Names no driver, so it runs on LibraryTest's default one, unlike UnknownVideoDriver or
// DummyVideoDriver further down.
class Lifecycle : public LibraryTest {
protected:
    // Checks closure from both sides: SDL itself must report its video subsystem as shut down, and
    // the library's own guard must refuse renderFrame. A library that quit SDL but still held
    // itself open, or the other way round, would fail one of the two.
    void expect_closed() {
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        const CallOutcome frame = call("renderFrame");
        EXPECT_EQ(frame.result, host_int(-1));
        EXPECT_EQ(frame.out, "Cannot render frame, please run !drelm:initSDL first\n");
    }
};

TEST_F(Lifecycle, OpensAWindowWithTitleSizeAndOpenGL) {
    open_display(320, 200, "drelm lifecycle");
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    // The count must be checked before windows[0] is read.
    ASSERT_EQ(count, 1);
    SDL_Window* window = windows[0];
    // SDL_GetWindows hands over an array that the caller frees. Only the array goes: the window
    // pointer copied out of it stays usable until the display closes.
    SDL_free(windows);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "drelm lifecycle");
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(SDL_GetRenderer(window), nullptr);
    EXPECT_EQ(read_frame().width, 320);
    EXPECT_EQ(call("getWindowSize", {host_int(0)}).result, host_int(320));
    EXPECT_EQ(call("getWindowSize", {host_int(1)}).result, host_int(200));
}

// The last argument set has a zero size, which a closed library refuses with 1 and a printed line.
// Getting 2 and silence instead shows that the open check comes before any look at the arguments.
TEST_F(Lifecycle, WhileOpenInitAnswers2WhateverTheArguments) {
    open_display();
    for (std::vector<TarvelValue> args : std::vector<std::vector<TarvelValue>>{
             {}, {host_int(1)}, {host_string("again"), host_int(10), host_int(10)}, {host_string("bad"), host_int(0), host_int(0)}}) {
        const CallOutcome again = call("initSDL", args);
        EXPECT_EQ(again.result, host_int(2));
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(again.err, "");
    }
    // Still 64, not the 10 or 0 asked for in the loop: a repeated initSDL leaves the stored size
    // alone.
    EXPECT_EQ(call("getWindowSize", {host_int(0)}).result, host_int(64));
    CapturedOutput output;
    // A null vector with a negative count leaves nothing to read, so the answer can depend only on
    // the open state.
    EXPECT_EQ(lib().function("initSDL")(nullptr, -3), host_int(2));
    EXPECT_EQ(output.err(), "");
}

TEST_F(Lifecycle, NonPositiveSizesAreRefusedAndLeaveTheDisplayClosed) {
    // Zero and negative values appear in the width alone and in the height alone, so a check that
    // covered just one dimension would let a case through.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 480}, {640, 0}, {-1, 480}, {640, -5}, {INT32_MIN, INT32_MIN}}) {
        const CallOutcome opened = call("initSDL", {host_string("bad"), host_int(w), host_int(h)});
        EXPECT_EQ(opened.result, host_int(1)) << w << "x" << h;
        EXPECT_EQ(opened.out, "Invalid window dimensions\n");
        EXPECT_EQ(opened.err, "");
        expect_closed();
    }
    // One by one is the smallest size that passes the check, and opening it here also shows that
    // the refusals before it left nothing behind that blocks a later start.
    open_display(1, 1);
}

TEST_F(Lifecycle, NullTitleOpensWithAnEmptyTitle) {
    open_display(32, 32, nullptr);
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(SDL_GetWindowTitle(windows[0]), "");
    SDL_free(windows);
}

TEST_F(Lifecycle, CloseTwiceThenReopenWithAnotherSize) {
    open_display(64, 48);
    // The second round calls cleanup on a display that is already closed; it must still answer 0
    // and print nothing.
    for (int i = 0; i < 2; ++i) {
        const CallOutcome closed = call("cleanup");
        EXPECT_EQ(closed.result, host_int(0));
        EXPECT_EQ(closed.out + closed.err, "");
        expect_closed();
    }
    // Both dimensions differ from the first opening, so a size kept from 64 by 48 would show up in
    // the queries below.
    open_display(100, 70, "second");
    EXPECT_EQ(call("getWindowSize", {host_int(0)}).result, host_int(100));
    EXPECT_EQ(call("getWindowSize", {host_int(1)}).result, host_int(70));
    EXPECT_EQ(read_frame().height, 70);
    CapturedOutput output;
    // The unload hook must close a display that the script left open. The second call finds it
    // closed already and must be just as quiet.
    lib().lib_cleanup();
    lib().lib_cleanup();
    EXPECT_EQ(output.out() + output.err(), "");
    expect_closed();
}

// The host owns a string's bytes: the library keeps no pointer to the title.
TEST_F(Lifecycle, TheTitleIsReadDuringTheCallOnly) {
    std::string title = "first title";
    const CallOutcome opened = call("initSDL", {host_string(title.c_str()), host_int(64), host_int(48)});
    ASSERT_EQ(opened.result, host_int(0)) << opened.out;
    // Overwrites the 11 characters in place before letting them go, so a library that had kept the
    // pointer would no longer find "first title" there.
    title.assign(title.size(), 'x');
    title.clear();
    title.shrink_to_fit();
    ASSERT_NE(library_window(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(library_window()), "first title");
    // Presents a frame before the second look at the title, in case a later call went back to the
    // host's string.
    EXPECT_EQ(call("renderFrame").result, host_int(0));
    EXPECT_STREQ(SDL_GetWindowTitle(library_window()), "first title");
}

// On SDL 3.2 the library prefers libdecor under Wayland (see sdl_share.cpp), but not over
// the user's own choice in the environment, which SDL reads the same way on every driver.
TEST_F(Lifecycle, TheUsersOwnLibdecorPreferenceStands) {
    setenv("SDL_VIDEO_WAYLAND_PREFER_LIBDECOR", "0", 1);
    open_display();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR), "0");
}

TEST_F(Lifecycle, CleanupAcceptsANullVector) {
    open_display();
    CapturedOutput output;
    EXPECT_EQ(lib().function("cleanup")(nullptr, 0), host_int(0));
    EXPECT_EQ(lib().function("cleanup")(nullptr, -1), host_int(0));
    EXPECT_EQ(output.out() + output.err(), "");
}

class UnknownVideoDriver : public LibraryTest {
protected:
    UnknownVideoDriver() : LibraryTest("no-such-driver") {}
};

TEST_F(UnknownVideoDriver, InitReportsSdlInitialisationFailure) {
    const CallOutcome opened = call("initSDL", {host_string("x"), host_int(64), host_int(48)});
    EXPECT_EQ(opened.result, host_int(1));
    // Searching backwards from position 0 can match only at the very start, so the rfind below is
    // a starts-with test.
    const std::string prefix = "SDL could not initialize! SDL Error: ";
    ASSERT_EQ(opened.out.rfind(prefix, 0), 0u) << opened.out;
    // The 1 stands for the closing newline: the output must be longer than prefix and newline
    // together, so at least one character of SDL's text is in between.
    EXPECT_GT(opened.out.size(), prefix.size() + 1) << "SDL's own error text follows the prefix";
    EXPECT_EQ(opened.out.back(), '\n');
    // The first newline is also the last character, so the report is exactly one line.
    EXPECT_EQ(opened.out.find('\n'), opened.out.size() - 1);
    EXPECT_EQ(opened.err, "");
    const CallOutcome frame = call("renderFrame");
    EXPECT_EQ(frame.out, "Cannot render frame, please run !drelm:initSDL first\n");
}

struct FailedStartCase {
    const char* label;
    const char* driver;
    bool without_x_display;
};

// After a failed start SDL is shut down again, so it reads the environment afresh at the
// next initSDL: a host may pick another driver after the failure.
class FailedStart : public LibraryTest, public ::testing::WithParamInterface<FailedStartCase> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam can be used
    // here. DISPLAY has to be gone before the test calls initSDL, as that is where the x11 driver
    // looks for its server.
    FailedStart() : LibraryTest(GetParam().driver) {
        if (GetParam().without_x_display) {
            unsetenv("DISPLAY");
        }
    }
};

TEST_P(FailedStart, QuitsSdlSoThatTheNextOpeningSeesANewDriver) {
    const CallOutcome failed = call("initSDL", {host_string("x"), host_int(64), host_int(48)});
    EXPECT_EQ(failed.result, host_int(1));
    EXPECT_EQ(failed.out.rfind("SDL could not initialize! SDL Error: ", 0), 0u) << failed.out;
    // With 0 as its argument SDL_WasInit returns the mask of all initialised subsystems, so this
    // demands more than the video check in expect_closed.
    EXPECT_EQ(SDL_WasInit(0), 0u);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    open_display(64, 48);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    EXPECT_EQ(read_frame().width, 64);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FailedStart,
                         ::testing::Values(FailedStartCase{"UnknownDriver", "no-such-driver", false},
                                           FailedStartCase{"X11WithoutAServer", "x11", true}),
                         [](const ::testing::TestParamInfo<FailedStartCase>& info) { return std::string(info.param.label); });

// SDL's dummy driver initialises but has no OpenGL, so the window cannot be made.
class DummyVideoDriver : public LibraryTest {
protected:
    DummyVideoDriver() : LibraryTest("dummy") {}
};

TEST_F(DummyVideoDriver, InitReportsWindowCreationFailureAndQuitsSdl) {
    // The second attempt must fail in the same way. Had the first left the library marked as open,
    // initSDL would answer 2 instead of 1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CallOutcome opened = call("initSDL", {host_string("x"), host_int(64), host_int(48)});
        EXPECT_EQ(opened.result, host_int(1));
        const std::string prefix = "Window could not be created! SDL Error: ";
        ASSERT_EQ(opened.out.rfind(prefix, 0), 0u) << opened.out;
        EXPECT_GT(opened.out.size(), prefix.size() + 1);
        EXPECT_EQ(opened.out.find('\n'), opened.out.size() - 1);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        EXPECT_EQ(call("renderFrame").result, host_int(-1));
    }
}

// The function name doubles as the test's name, so it must be unique in the list. The line is
// stored without its newline, which the comparison adds.
struct GuardCase {
    const char* function;
    const char* line;
};

class Guard : public LibraryTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    // Tries no arguments, two strings and eight integers, then a null vector. None of them may
    // bring up an argument error, so the guard has to run before the arguments are checked or
    // read.
    void expect_guard_for_any_arguments() {
        const GuardCase& c = GetParam();
        const std::vector<std::vector<TarvelValue>> argument_sets = {
            {},
            {host_string("a"), host_string("b")},
            std::vector<TarvelValue>(8, host_int(1)),
        };
        for (const std::vector<TarvelValue>& args : argument_sets) {
            const CallOutcome outcome = call(c.function, args);
            EXPECT_EQ(outcome.result, host_int(-1));
            EXPECT_EQ(outcome.out, std::string(c.line) + "\n");
            EXPECT_EQ(outcome.err, "");
        }
        CapturedOutput output;
        EXPECT_EQ(lib().function(c.function)(nullptr, -1), host_int(-1));
        EXPECT_EQ(output.out(), std::string(c.line) + "\n");
        EXPECT_EQ(output.err(), "");
    }
};

TEST_P(Guard, BeforeInit) {
    expect_guard_for_any_arguments();
}

// The closed state after a cleanup must look the same to a script as the one before the first
// initSDL.
TEST_P(Guard, AfterCleanup) {
    open_display();
    call("cleanup");
    expect_guard_for_any_arguments();
}

// delay and cleanup have no entry because they answer without an open display, as other tests here
// show.
INSTANTIATE_TEST_SUITE_P(
    Lines, Guard,
    ::testing::Values(GuardCase{"pollEvent", "Cannot poll event, please run !drelm:initSDL first"},
                      GuardCase{"getLastKey", "Cannot get key, please run !drelm:initSDL first"},
                      GuardCase{"getMousePos", "Cannot get mouse position, please run !drelm:initSDL first"},
                      GuardCase{"getWindowSize", "Cannot get window size, please run !drelm:initSDL first"},
                      GuardCase{"clearRenderer", "Cannot clear renderer, please run !drelm:initSDL first"},
                      GuardCase{"renderFrame", "Cannot render frame, please run !drelm:initSDL first"},
                      GuardCase{"setPixel", "Cannot set pixel, please run !drelm:initSDL first"},
                      GuardCase{"drawLine", "Cannot draw line, please run !drelm:initSDL first"},
                      GuardCase{"drawRect", "Cannot draw rectangle, please run !drelm:initSDL first"},
                      GuardCase{"drawRectOutline", "Cannot draw rectangle outline, please run !drelm:initSDL first"},
                      GuardCase{"drawCircle", "Cannot draw circle, please run !drelm:initSDL first"}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.function); });

// A Wayland socket that takes connections and never answers, as a compositor that is
// stopped does: SDL's start of its video waits in its first round trip for ever.
class SilentCompositor {
public:
    SilentCompositor() {
        if (mkdtemp(runtime_dir_.data()) == nullptr) {
            return;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", runtime_dir_.c_str(), kSocketName);
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0) {
            close(listener_);
            listener_ = -1;
        }
    }
    ~SilentCompositor() {
        for (int fd : {client_, listener_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        unlink((runtime_dir_ + "/" + kSocketName).c_str());
        rmdir(runtime_dir_.c_str());
    }
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

    // Where a client finds it: XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
    void point_sdl_here() const {
        setenv("SDL_VIDEO_DRIVER", "wayland", 1);
        setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", kSocketName, 1);
    }

    // True once a client has connected and sent its first requests: it waits for the
    // answer from then on.
    bool first_request_arrives(std::chrono::milliseconds deadline) {
        if (listener_ < 0 || !readable(listener_, deadline)) {
            return false;
        }
        client_ = accept(listener_, nullptr, nullptr);
        char request[64];
        return client_ >= 0 && readable(client_, deadline) && read(client_, request, sizeof request) > 0;
    }

private:
    static constexpr const char* kSocketName = "wayland-silent";

    static bool readable(int fd, std::chrono::milliseconds deadline) {
        pollfd ready{fd, POLLIN, 0};
        return poll(&ready, 1, static_cast<int>(deadline.count())) == 1;
    }

    std::string runtime_dir_ = ::testing::TempDir() + "drelm-silent-XXXXXX";
    int listener_ = -1;
    int client_ = -1;
};

// The signals that reach a host while initSDL waits for a compositor that never answers.
class OpeningSignals : public LibraryTest {
protected:
    // Opens the display in a child, which first sets its handling of the signals with
    // set_handling, and sends it the signal `sent` once its opening waits; the child's end.
    ChildOutcome send_while_opening_waits(int sent, const std::function<void()>& set_handling) {
        SilentCompositor compositor;
        bool waiting = false;
        const ChildOutcome child = run_in_child(
            [&] {
                set_handling();
                compositor.point_sdl_here();
                const CallOutcome opened =
                    call("initSDL", {host_string("never answered"), host_int(64), host_int(48)});
                std::printf("initSDL gave %d: %s", opened.result.data.int_val, opened.out.c_str());
            },
            scaled(std::chrono::seconds(20)),
            [&](pid_t opening) {
                waiting = compositor.first_request_arrives(scaled(std::chrono::milliseconds(10000)));
                if (waiting) {
                    kill(opening, sent);
                }
            });
        EXPECT_TRUE(waiting);
        return child;
    }
};

// While the display is open, SDL turns an interrupt or a termination request into the quit
// event, unless the host handles the signal itself; the window stays until cleanup, which
// puts the default action back.
class QuitSignal : public OpeningSignals, public ::testing::WithParamInterface<int> {
protected:
    // The codes pollEvent gives for the pending events, -1 at the end.
    std::vector<int> pending_events() {
        std::vector<int> codes;
        int event = 0;
        // The closing -1 is stored too, so a lone quit gives {0, -1}. The cap of 1000 ends the
        // loop if events never stop coming.
        do {
            event = call("pollEvent").result.data.int_val;
            codes.push_back(event);
        } while (event != -1 && codes.size() < 1000);
        return codes;
    }
};

// The type that the language allows a signal handler to write.
volatile std::sig_atomic_t host_handled = 0;

void host_handler(int) {
    host_handled = 1;
}

bool has_quit(const std::vector<int>& codes) {
    return std::find(codes.begin(), codes.end(), 0) != codes.end();
}

TEST_P(QuitSignal, ArrivesAsQuitAndTheDefaultActionIsBackAfterCleanup) {
    const int signal_number = GetParam();
    // A process can inherit an ignored signal, and SDL takes over only signals that have the
    // default action, so that action is set before the display opens.
    ASSERT_NE(std::signal(signal_number, SIG_DFL), SIG_ERR);
    open_display();
    // In a single thread raise returns after the handler has run, so the request is already
    // recorded when polling starts. Under the default action the signal would end the test process
    // here.
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_TRUE(has_quit(pending_events()));
    EXPECT_EQ(call("getWindowSize", {host_int(0)}).result, host_int(64));
    EXPECT_EQ(call("cleanup").result, host_int(0));
    struct sigaction after {};
    // A null new action makes sigaction only read the current one.
    ASSERT_EQ(sigaction(signal_number, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST_P(QuitSignal, IsLeftToAHostThatHandlesIt) {
    const int signal_number = GetParam();
    // The handler must be in place before open_display, since that is when SDL decides whether to
    // take the signal.
    ASSERT_NE(std::signal(signal_number, host_handler), SIG_ERR);
    open_display();
    // The flag is shared by the SIGINT and SIGTERM runs; a 1 left from the earlier run would hide
    // a handler that was not called.
    host_handled = 0;
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_EQ(host_handled, 1);
    EXPECT_FALSE(has_quit(pending_events()));
    EXPECT_EQ(call("cleanup").result, host_int(0));
    struct sigaction after {};
    ASSERT_EQ(sigaction(signal_number, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, host_handler);
}

// What the host sets for the signal, SIG_IGN or a handler of its own, before the display
// opens or while it is open, is what the process has while it is open and after cleanup:
// SDL sets its handler only where the action is the default one, and takes back only its
// own.
TEST_P(QuitSignal, WhatTheHostSetsStaysTheHosts) {
    const int signal_number = GetParam();
    struct Case {
        const char* label;
        void (*setting)(int);
        bool before_opening;
    };
    for (const Case& c : {Case{"ignored before", SIG_IGN, true}, Case{"handled before", host_handler, true},
                          Case{"ignored while open", SIG_IGN, false}, Case{"handled while open", host_handler, false}}) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(std::signal(signal_number, c.before_opening ? c.setting : SIG_DFL), SIG_ERR);
        open_display();
        if (!c.before_opening) {
            ASSERT_NE(std::signal(signal_number, c.setting), SIG_ERR);
        }
        host_handled = 0;
        ASSERT_EQ(raise(signal_number), 0);
        EXPECT_EQ(host_handled, c.setting == host_handler ? 1 : 0);
        EXPECT_FALSE(has_quit(pending_events()));
        EXPECT_EQ(call("cleanup").result, host_int(0));
        struct sigaction after {};
        ASSERT_EQ(sigaction(signal_number, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, c.setting);
    }
}

// A host whose standard input is a pipe that its writer has closed, hung up as a display
// server's socket is once the server has gone: the signal is still the quit event.
TEST_P(QuitSignal, ArrivesAsQuitWhereTheStandardInputHasHungUp) {
    const int signal_number = GetParam();
    const ChildOutcome child = run_in_child(
        [&] {
            int ends[2] = {-1, -1};
            if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) != STDIN_FILENO) {
                std::printf("no pipe\n");
                return;
            }
            close(ends[0]);
            close(ends[1]);
            std::signal(signal_number, SIG_DFL);
            open_display();
            raise(signal_number);
            std::printf("%s\n", has_quit(pending_events()) ? "quit event" : "no quit event");
            call("cleanup");
        },
        scaled(std::chrono::seconds(20)));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "quit event\n");
}

TEST_P(QuitSignal, EndsAHostWhoseOpeningWaitsForACompositorThatNeverAnswers) {
    const int signal_number = GetParam();
    const ChildOutcome child =
        send_while_opening_waits(signal_number, [signal_number] { std::signal(signal_number, SIG_DFL); });
    EXPECT_EQ(child.ending, "killed by signal " + std::to_string(signal_number));
    EXPECT_EQ(child.report, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// A host that handles one of the two signals itself and leaves the other at its default
// action, while initSDL waits for a compositor that never answers: each does what the host
// had it do, the one its handler, the other the default action. With the host's handling
// put back from one signal's slot for both, a host that handles SIGTERM was killed by it.
struct OpeningSignalCase {
    const char* label;
    int handled;  // by the host's handler; the other signal keeps its default action
    int sent;
};

void PrintTo(const OpeningSignalCase& c, std::ostream* os) {
    *os << c.label;
}

// What the host's handler ends the host with; async-signal-safe.
constexpr int kHandledStatus = 42;

void end_as_handled(int) {
    _exit(kHandledStatus);
}

class SignalDuringOpening : public OpeningSignals, public ::testing::WithParamInterface<OpeningSignalCase> {};

TEST_P(SignalDuringOpening, DoesWhatTheHostHadItDo) {
    const OpeningSignalCase& c = GetParam();
    const ChildOutcome child = send_while_opening_waits(c.sent, [&c] {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(c.handled, end_as_handled);
    });
    EXPECT_EQ(child.ending, c.sent == c.handled ? "exited " + std::to_string(kHandledStatus)
                                                : "killed by signal " + std::to_string(c.sent));
    EXPECT_EQ(child.report, "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringOpening,
    ::testing::Values(OpeningSignalCase{"SIGTERMHandledAndSent", SIGTERM, SIGTERM},
                      OpeningSignalCase{"SIGTERMHandledSIGINTSent", SIGTERM, SIGINT},
                      OpeningSignalCase{"SIGINTHandledAndSent", SIGINT, SIGINT},
                      OpeningSignalCase{"SIGINTHandledSIGTERMSent", SIGINT, SIGTERM}),
    [](const ::testing::TestParamInfo<OpeningSignalCase>& info) { return std::string(info.param.label); });

// No thread is the library's own: a script may run on a worker thread, and the next
// opening after cleanup on another. A script that leaves its display open on a worker
// that then ends leaves the closing to the host's thread, which may then open anew. SDL
// keeps some 450 bytes of its own for each thread that calls it, until that thread calls
// SDL_CleanupTLS or, where cleanup ends all of SDL, until it calls cleanup: a worker that
// ends with the display open gives them back itself. With Mesa 26 (Debian testing and
// unstable) the OpenGL context that was current on that worker is never freed, whoever
// closes the display: LeakSanitizer counts some 10 MB lost under llvmpipe. So the script
// runs in a child, whose end makes no check for leaks.
TEST_F(Lifecycle, AScriptMayRunOnAnyThread) {
    const ChildOutcome child = run_in_child(
        [this] {
            auto say = [](const std::string& what, const TarvelValue& result) {
                std::printf("%s %s\n", what.c_str(), describe(result).c_str());
            };
            auto open_and_draw = [&] {
                say("initSDL", lib().call("initSDL", {host_string("drelm threads"), host_int(64), host_int(48)}));
                say("clearRenderer", lib().call("clearRenderer", ints({0, 0, 255})));
                std::printf("drawn %s\n", read_frame().at(1, 1) == rgba(0, 0, 255) ? "blue" : "otherwise");
                say("renderFrame", lib().call("renderFrame"));
            };
            auto script = [&] {
                open_and_draw();
                say("cleanup", lib().call("cleanup"));
            };
            std::thread(script).join();
            script();
            std::thread(script).join();
            std::thread([&] {
                open_and_draw();
                SDL_CleanupTLS();
            }).join();
            lib().lib_cleanup();
            std::printf("closed %s\n", SDL_WasInit(0) == 0 ? "all of SDL" : "not all of SDL");
            script();
        },
        scaled(std::chrono::seconds(40)));
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        expected += "initSDL INT 0\nclearRenderer INT 0\ndrawn blue\nrenderFrame INT 0\n";
        expected += i == 3 ? "closed all of SDL\n" : "cleanup INT 0\n";
    }
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, expected);
}

// The expected result is a whole TarvelValue because argument errors give failure_value() rather
// than an integer.
struct DelayCase {
    const char* label;
    std::vector<TarvelValue> args;
    TarvelValue result;
    const char* err;
};

class Delay : public LibraryTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(Delay, SameWhetherOpenOrClosed) {
    const DelayCase& c = GetParam();
    // Closed comes first, as nothing in the loop closes the display again.
    for (bool open : {false, true}) {
        if (open) {
            open_display();
        }
        const CallOutcome outcome = call("delay", c.args);
        EXPECT_EQ(outcome.result, c.result) << (open ? "open" : "closed");
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
    }
}

// A negative time is a quiet -1, while a missing or wrongly typed argument gives the failure value
// and a line on err. The guards, by contrast, print to out.
INSTANTIATE_TEST_SUITE_P(
    Cases, Delay,
    ::testing::Values(DelayCase{"Zero", {host_int(0)}, host_int(0), ""},
                      DelayCase{"Negative", {host_int(-1)}, host_int(-1), ""},
                      DelayCase{"Most negative", {host_int(INT32_MIN)}, host_int(-1), ""},
                      DelayCase{"NoArgument", {}, failure_value(), "Error: Expected at least 1 arguments, got 0\n"},
                      DelayCase{"String", {host_string("10")}, failure_value(), "Error: Argument 1 must be of type TARVEL_INT\n"}),
    [](const ::testing::TestParamInfo<DelayCase>& info) {
        std::string name = info.param.label;
        // GoogleTest accepts no spaces in test names, so "Most negative" becomes "Mostnegative".
        std::erase(name, ' ');
        return name;
    });

TEST_F(Lifecycle, DelaySleepsForTheGivenTime) {
    const auto start = Clock::now();
    EXPECT_EQ(call("delay", {host_int(120)}).result, host_int(0));
    // Allows 5 ms below the requested 120 for clock differences. There is no upper bound, because
    // a busy machine may wake the thread much later.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(115));
}

}  // namespace
