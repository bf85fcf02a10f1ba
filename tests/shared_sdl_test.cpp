// The library as a guest in a process that has other users of SDL, on the video driver this
// executable is built for (DRELM_TEST_VIDEO_DRIVER; its tests are in the suite
// DRELM_TEST_SUITE and under the prefix DRELM_TEST_DRIVER_PREFIX): a host with audio, a
// timer or a window of its own, and a second copy of the library loaded under another path,
// which has globals of its own and shares the process's one SDL. cleanup and the failed
// openings give back what initSDL took of SDL, and nothing else; where nothing else holds
// a part of SDL, cleanup ends all of it, as SDL_Quit does. Then a child forked with the
// display open, and a host that unloads the library without tarvel_lib_cleanup. Each case
// runs in a child process whose standard output is the transcript; the test process itself
// starts nothing of SDL.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "support.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);
constexpr const char* kDriver = DRELM_TEST_VIDEO_DRIVER;
constexpr std::uint32_t kGreen = 0x00FF00FF;
constexpr std::uint32_t kBlue = 0x0000FFFF;

bool driver_is(const char* name) {
    return std::string(kDriver) == name;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void say_call(const HostLibrary& lib, const std::string& who, const char* name, std::vector<TarvelValue> args = {}) {
    say(who + " " + name + ": " + describe(lib.call(name, args)));
}

// A frame of the script's, whose results the transcript leaves out: pollEvent gives
// whatever events the display system sent.
void draw_a_frame(const HostLibrary& lib, std::uint8_t green, std::uint8_t blue) {
    lib.call("clearRenderer", {host_int(0), host_int(green), host_int(blue)});
    lib.call("renderFrame");
    while (lib.call("pollEvent") != host_int(-1)) {
    }
}

// The titles of the windows that SDL has, in alphabetical order, each followed by a blank.
std::string window_titles() {
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) {
        titles.emplace_back(SDL_GetWindowTitle(windows[i]));
    }
    SDL_free(windows);
    std::sort(titles.begin(), titles.end());
    std::string listed;
    for (const std::string& title : titles) {
        listed += title + " ";
    }
    return listed;
}

SDL_Window* window_titled(const std::string& title) {
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    SDL_Window* found = nullptr;
    for (int i = 0; i < count; ++i) {
        if (title == SDL_GetWindowTitle(windows[i])) {
            found = windows[i];
        }
    }
    SDL_free(windows);
    return found;
}

// "green", "blue" or "something else" for the pixel at 1, 1 of the window's renderer,
// as drawn since the last present.
std::string drawn_colour(SDL_Window* window) {
    const SDL_Rect one{1, 1, 1, 1};
    SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    SDL_Surface* read = renderer != nullptr ? SDL_RenderReadPixels(renderer, &one) : nullptr;
    SDL_Surface* pixel = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA8888) : nullptr;
    const std::uint32_t colour = pixel != nullptr ? *static_cast<const std::uint32_t*>(pixel->pixels) : 0;
    SDL_DestroySurface(pixel);
    SDL_DestroySurface(read);
    return colour == kGreen ? "green" : colour == kBlue ? "blue" : "something else";
}

// The subsystems that SDL counts as started.
std::string started_subsystems() {
    std::string names;
    for (auto [flag, name] : {std::pair{SDL_INIT_AUDIO, "audio"}, std::pair{SDL_INIT_VIDEO, "video"},
                              std::pair{SDL_INIT_EVENTS, "events"}}) {
        if (SDL_WasInit(flag) != 0) {
            names += std::string(names.empty() ? "" : " ") + name;
        }
    }
    return "started: " + (names.empty() ? std::string("nothing") : names);
}

std::atomic<int> timer_calls{0};
std::atomic<int> audio_calls{0};

Uint32 SDLCALL count_timer_call(void*, SDL_TimerID, Uint32 interval) {
    ++timer_calls;
    return interval;
}

void SDLCALL feed_silence(void*, SDL_AudioStream* stream, int wanted, int) {
    ++audio_calls;
    static const char silence[4096] = {};
    SDL_PutAudioStreamData(stream, silence, SDL_min(wanted, static_cast<int>(sizeof silence)));
}

// Whether the host's timer (and its audio stream, where it has one) are called back a few
// times more, within a deadline that only guards against their never coming.
std::string host_callbacks(bool with_audio) {
    constexpr int kCalls = 3;
    const int timer_before = timer_calls;
    const int audio_before = with_audio ? audio_calls.load() : -kCalls;
    const Uint64 give_up = SDL_GetTicks() + 5000 * static_cast<Uint64>(test_time_factor());
    while ((timer_calls < timer_before + kCalls || audio_calls < audio_before + kCalls) && SDL_GetTicks() < give_up) {
        SDL_Delay(5);
    }
    std::string said = std::string("timer ") + (timer_calls >= timer_before + kCalls ? "goes on" : "stopped");
    if (with_audio) {
        said += std::string(", audio ") + (audio_calls >= audio_before + kCalls ? "goes on" : "stopped");
    }
    return said;
}

class SharedSdl : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEO_DRIVER", kDriver, 1);
        if (driver_is("x11")) {
            ASSERT_FALSE(use_test_display().empty());
        }
        if (driver_is("wayland")) {
            ASSERT_FALSE(use_test_compositor().empty());
        }
    }
};

// The suite of this driver's executable.
class DRELM_TEST_SUITE : public SharedSdl {};

// A host that plays sound on SDL's dummy audio driver and keeps a timer, and runs a script
// with its display in between. SDL_Quit in the script's cleanup stopped both and freed the
// stream under the host, whose next use of it corrupted the heap.
TEST_F(DRELM_TEST_SUITE, TheHostsAudioAndTimerLiveOnAfterCleanup) {
    const ChildOutcome child = run_in_child(
        [] {
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS)) {
                say(std::string("the host's SDL_Init: ") + SDL_GetError());
                return;
            }
            const SDL_AudioSpec audio_format{SDL_AUDIO_S16, 2, 44100};
            SDL_AudioStream* stream =
                SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &audio_format, feed_silence, nullptr);
            const SDL_TimerID timer = SDL_AddTimer(2, count_timer_call, nullptr);
            if (stream == nullptr || timer == 0 || !SDL_ResumeAudioStreamDevice(stream)) {
                say(std::string("the host's audio and timer: ") + SDL_GetError());
                return;
            }
            say("before the script: " + host_callbacks(true));
            {
                const HostLibrary lib(library_path());
                lib.init();
                say_call(lib, "script", "initSDL", {host_string("drelm beside audio"), host_int(64), host_int(48)});
                draw_a_frame(lib, 255, 0);
                say_call(lib, "script", "cleanup");
            }
            say(started_subsystems());
            say("after the script: " + host_callbacks(true));
            static const char more[256] = {};
            say(std::string("the host's stream ") + (SDL_PutAudioStreamData(stream, more, sizeof more) ? "takes" : "refuses") +
                " data, its timer " + (SDL_RemoveTimer(timer) ? "is" : "is not") + " removed");
            SDL_DestroyAudioStream(stream);
            SDL_Quit();
            say(started_subsystems());
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report,
              "before the script: timer goes on, audio goes on\n"
              "script initSDL: INT 0\n"
              "script cleanup: INT 0\n"
              "started: audio events\n"
              "after the script: timer goes on, audio goes on\n"
              "the host's stream takes data, its timer is removed\n"
              "started: nothing\n");
}

// A host with a window of its own. SDL_Quit in the script's cleanup destroyed it under the
// host. The canvas follows the size of the library's window alone: a resize of the host's
// window, which goes through SDL's one event queue too, does not scale it.
TEST_F(DRELM_TEST_SUITE, TheHostsWindowLivesOnAfterCleanup) {
    const ChildOutcome child = run_in_child(
        [] {
            SDL_Window* window = nullptr;
            SDL_Renderer* renderer = nullptr;
            if (!SDL_Init(SDL_INIT_VIDEO) ||
                !SDL_CreateWindowAndRenderer("host", 32, 24, SDL_WINDOW_RESIZABLE, &window, &renderer)) {
                say(std::string("the host's window: ") + SDL_GetError());
                return;
            }
            {
                const HostLibrary lib(library_path());
                lib.init();
                say_call(lib, "script", "initSDL", {host_string("drelm"), host_int(64), host_int(48)});
                SDL_Renderer* canvas = SDL_GetRenderer(window_titled("drelm"));
                SDL_RendererLogicalPresentation before = SDL_LOGICAL_PRESENTATION_DISABLED;
                SDL_GetRenderLogicalPresentation(canvas, nullptr, nullptr, &before);
                // Only the width changes: SDL's offscreen driver keeps a window's GL surface
                // at the size it was made at, and reads pixels back counted from its bottom.
                SDL_SetWindowSize(window, 40, 24);
                SDL_SyncWindow(window);
                draw_a_frame(lib, 255, 0);
                SDL_RendererLogicalPresentation after = SDL_LOGICAL_PRESENTATION_DISABLED;
                SDL_GetRenderLogicalPresentation(canvas, nullptr, nullptr, &after);
                say(std::string("the host's resize ") + (after == before ? "leaves the canvas" : "changes the canvas"));
                say("windows: " + window_titles());
                say_call(lib, "script", "cleanup");
            }
            say(started_subsystems());
            say("windows: " + window_titles());
            // Mesa's EGL under Wayland gives a resized window's surface its size at the next
            // swap; before it, the pixels read back are counted from the old size's bottom.
            SDL_RenderPresent(renderer);
            SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
            SDL_RenderClear(renderer);
            say("the host's window shows " + drawn_colour(window));
            SDL_RenderPresent(renderer);
            // No watch of the unloaded library's may be left to take the events of the resize.
            SDL_SetWindowSize(window, 48, 24);
            SDL_SyncWindow(window);
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
            SDL_Quit();
            say(started_subsystems());
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report,
              "script initSDL: INT 0\n"
              "the host's resize leaves the canvas\n"
              "windows: drelm host \n"
              "script cleanup: INT 0\n"
              "started: video events\n"
              "windows: host \n"
              "the host's window shows blue\n"
              "started: nothing\n");
}

struct FailedOpeningCase {
    const char* label;
    // The host's choice of video driver (SDL_HINT_VIDEO_DRIVER).
    const char* video_driver;
    std::int32_t width;
    // How the library's line begins.
    const char* line;
};

// Each failed opening ends what it started of SDL, and under a host that holds SDL's
// events, not those.
TEST_F(DRELM_TEST_SUITE, FailedOpeningsLeaveTheHostsEventsAndTimer) {
    const FailedOpeningCase cases[] = {
        {"no such driver", "no-such-driver", 64, "SDL could not initialize! SDL Error: "},
        {"no OpenGL", "dummy", 64, "Window could not be created! SDL Error: "},
        {"no width", kDriver, 0, "Invalid window dimensions"},
    };
    const ChildOutcome child = run_in_child(
        [&cases] {
            const SDL_TimerID timer = SDL_Init(SDL_INIT_EVENTS) ? SDL_AddTimer(2, count_timer_call, nullptr) : 0;
            if (timer == 0) {
                say(std::string("the host's events and timer: ") + SDL_GetError());
                return;
            }
            const HostLibrary lib(library_path());
            lib.init();
            for (const FailedOpeningCase& c : cases) {
                SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, c.video_driver, SDL_HINT_OVERRIDE);
                CapturedOutput output;
                const TarvelValue opened =
                    lib.call("initSDL", {host_string("drelm failing"), host_int(c.width), host_int(48)});
                const bool said = output.out().rfind(c.line, 0) == 0;
                say(std::string(c.label) + ": " + describe(opened) + (said ? "" : ", not the line expected") + ", " +
                    started_subsystems() + ", " + host_callbacks(false));
            }
            SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
            say_call(lib, "script", "initSDL", {host_string("drelm after failures"), host_int(64), host_int(48)});
            say_call(lib, "script", "cleanup");
            say(started_subsystems() + ", " + host_callbacks(false));
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report,
              "no such driver: INT 1, started: events, timer goes on\n"
              "no OpenGL: INT 1, started: events, timer goes on\n"
              "no width: INT 1, started: events, timer goes on\n"
              "script initSDL: INT 0\n"
              "script cleanup: INT 0\n"
              "started: events, timer goes on\n");
}

// Where nothing else holds a part of SDL, cleanup ends all of it, as a program that uses
// SDL alone does with SDL_Quit: hints that the host set without starting anything of SDL
// go too.
TEST_F(DRELM_TEST_SUITE, CleanupOfSdlsOnlyUserEndsAllOfSdl) {
    const ChildOutcome child = run_in_child(
        [] {
            SDL_SetHint("DRELM_TEST_HOST_HINT", "set");
            const HostLibrary lib(library_path());
            lib.init();
            say_call(lib, "script", "initSDL", {host_string("drelm alone"), host_int(64), host_int(48)});
            draw_a_frame(lib, 255, 0);
            say(started_subsystems());
            say_call(lib, "script", "cleanup");
            say(started_subsystems());
            const char* hint = SDL_GetHint("DRELM_TEST_HOST_HINT");
            say(std::string("the host's hint: ") + (hint != nullptr ? hint : "gone"));
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report,
              "script initSDL: INT 0\n"
              "started: video events\n"
              "script cleanup: INT 0\n"
              "started: nothing\n"
              "the host's hint: gone\n");
}

// On SDL 3.2 the library has SDL prefer libdecor under Wayland for its own start of SDL's
// video (see sdl_share.cpp): a host's own choice stands, and nothing of the library's stays.
TEST_F(DRELM_TEST_SUITE, TheHostsLibdecorHintStands) {
    const ChildOutcome child = run_in_child(
        [] {
            if (!SDL_Init(SDL_INIT_EVENTS)) {
                say(std::string("the host's SDL_Init: ") + SDL_GetError());
                return;
            }
            const HostLibrary lib(library_path());
            lib.init();
            auto hint = [] {
                const char* value = SDL_GetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR);
                return std::string(value != nullptr ? value : "none");
            };
            for (const char* host_value : {static_cast<const char*>(nullptr), "0"}) {
                SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, host_value);
                const std::string before = hint();
                lib.call("initSDL", {host_string("drelm"), host_int(64), host_int(48)});
                const std::string open = hint();
                lib.call("cleanup");
                say("the host's " + before + ": " + open + " while open, " + hint() + " after");
            }
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report, "the host's none: none while open, none after\n"
                            "the host's 0: 0 while open, 0 after\n");
}

// The child's end, as "the child exited N", "the child was killed", or, for a child still
// running after a few seconds, which is killed then, "the child did not end".
std::string end_of_child(pid_t child) {
    const Uint64 give_up = SDL_GetTicks() + 5000 * static_cast<Uint64>(test_time_factor());
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (SDL_GetTicks() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "the child did not end";
        }
        SDL_Delay(10);
    }
    return WIFEXITED(status) ? "the child exited " + std::to_string(WEXITSTATUS(status)) : "the child was killed";
}

// A child forked while the display is open shares its connections to the display server
// with the parent. Its end, by exit(), _exit() or an exec that runs or fails, leaves the
// parent's display as it was. Closed at the child's exit, the display was lost to the
// parent too: under X11 the parent found its connection broken ("Display lost! ...") and
// got the quit event, and under Wayland the compositor closed the connection that both had.
// With SDL 3.4.18, Mesa 26.2 and glibc 2.43 (Debian unstable), the exit() of such a child
// does not end, with SDL alone too (an OpenGL window, fork, exit: 3 of 3, where _exit ends
// at once), before anything of the library's runs: how that child ends is not compared.
TEST_F(DRELM_TEST_SUITE, AForkedChildsEndLeavesTheParentsDisplay) {
    const ChildOutcome child = run_in_child(
        [] {
            const HostLibrary lib(library_path());
            lib.init();
            say_call(lib, "script", "initSDL", {host_string("drelm forked"), host_int(64), host_int(48)});
            draw_a_frame(lib, 255, 0);
            for (const char* end : {"exit", "_exit", "exec", "failed exec"}) {
                std::fflush(stdout);
                const pid_t forked = fork();
                if (forked == 0) {
                    if (std::string(end) == "exit") {
                        std::exit(0);
                    }
                    if (std::string(end) != "_exit") {
                        execl(std::string(end) == "exec" ? "/bin/true" : "/nonexistent", "child", nullptr);
                    }
                    _exit(0);
                }
                const std::string child_end = end_of_child(forked);
                CapturedOutput output;
                bool quit = false;
                for (int frame = 0; frame < 3; ++frame) {
                    lib.call("clearRenderer", {host_int(0), host_int(255), host_int(0)});
                    lib.call("renderFrame");
                    SDL_Delay(50);
                    for (TarvelValue polled = lib.call("pollEvent"); polled != host_int(-1); polled = lib.call("pollEvent")) {
                        quit = quit || polled == host_int(0);
                    }
                }
                say(std::string(end) + ": " + (std::string(end) == "exit" ? "" : child_end + ", ") + "the parent " +
                    (quit ? "got the quit event" : "draws on") + " '" + output.out() + "'");
            }
            say_call(lib, "script", "cleanup");
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    EXPECT_EQ(child.report, "script initSDL: INT 0\n"
                            "exit: the parent draws on ''\n"
                            "_exit: the child exited 0, the parent draws on ''\n"
                            "exec: the child exited 0, the parent draws on ''\n"
                            "failed exec: the child exited 0, the parent draws on ''\n"
                            "script cleanup: INT 0\n");
}

struct CopiesCase {
    const char* label;
    // Whether the copy that opened first closes first.
    bool first_closes_first;
};

// Two copies of the library in one process, as two interpreters would load it, or one
// loaded under two paths: each has its own display state, and SDL is the process's. The
// second copy's cleanup destroyed the first copy's window, whose calls went on giving 0. A
// copy closes its display and is unloaded while the other's display stays open, whichever
// of the two opened first; SIGINT is still the staying copy's quit event then (under
// Wayland the copy that opened first stands in front of SDL's handlers, and gave the
// host's default action back as it closed).
class TwoCopies : public SharedSdl, public ::testing::WithParamInterface<CopiesCase> {};

// "the quit event" once the library's pollEvent gives 0 within a deadline that only guards
// against its never coming; the events before it are the display system's own.
std::string quit_event_of(const HostLibrary& lib) {
    const Uint64 give_up = SDL_GetTicks() + 5000 * static_cast<Uint64>(test_time_factor());
    while (SDL_GetTicks() < give_up) {
        const TarvelValue polled = lib.call("pollEvent");
        if (polled == host_int(0)) {
            return "the quit event";
        }
        if (polled == host_int(-1)) {
            SDL_Delay(5);
        }
    }
    return "no quit event";
}

TEST_P(TwoCopies, EachWindowLivesUntilItsOwnCleanup) {
    const bool first_closes_first = GetParam().first_closes_first;
    const ChildOutcome child = run_in_child(
        [&] {
            std::unique_ptr<HostLibrary> copies[2] = {std::make_unique<HostLibrary>(library_path()),
                                                      load_second_copy()};
            const char* titles[2] = {"first", "second"};
            for (int i = 0; i < 2; ++i) {
                copies[i]->init();
                say_call(*copies[i], titles[i], "initSDL", {host_string(titles[i]), host_int(64), host_int(48)});
                draw_a_frame(*copies[i], 255, 0);
            }
            const int closing = first_closes_first ? 0 : 1;
            const int staying = 1 - closing;
            say_call(*copies[closing], titles[closing], "cleanup");
            copies[closing].reset();
            say("windows: " + window_titles());
            say(started_subsystems());
            const HostLibrary& survivor = *copies[staying];
            std::raise(SIGINT);
            say(std::string("SIGINT: ") + quit_event_of(survivor));
            say_call(survivor, titles[staying], "clearRenderer", {host_int(0), host_int(0), host_int(255)});
            say(std::string(titles[staying]) + " shows " + drawn_colour(window_titled(titles[staying])));
            say_call(survivor, titles[staying], "renderFrame");
            say_call(survivor, titles[staying], "getWindowSize", {host_int(0)});
            say_call(survivor, titles[staying], "cleanup");
            say("windows: " + window_titles());
            say(started_subsystems());
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    const std::string closing = first_closes_first ? "first" : "second";
    const std::string staying = first_closes_first ? "second" : "first";
    EXPECT_EQ(child.report, "first initSDL: INT 0\n"
                            "second initSDL: INT 0\n" +
                                closing + " cleanup: INT 0\n" + "windows: " + staying + " \n" +
                                "started: video events\n" + "SIGINT: the quit event\n" + staying +
                                " clearRenderer: INT 0\n" + staying +
                                " shows blue\n" + staying + " renderFrame: INT 0\n" + staying +
                                " getWindowSize: INT 64\n" + staying + " cleanup: INT 0\n" +
                                "windows: \n"
                                "started: nothing\n");
}

INSTANTIATE_FOR_DRIVER(DRELM_TEST_DRIVER_PREFIX, TwoCopies,
                       ::testing::Values(CopiesCase{"FirstOpenedClosesFirst", true},
                                         CopiesCase{"LastOpenedClosesFirst", false}),
                       [](const ::testing::TestParamInfo<CopiesCase>& info) { return std::string(info.param.label); });

struct UnloadedCase {
    const char* label;
    const char* mode;
    const char* ending;
    const char* last_lines;
};

// A host that unloads the library with the display open, without tarvel_lib_cleanup
// (tests/hosts/unloaded_left_open.cpp). SDL's handler of SIGINT stayed set, pointing into
// SDL's unloaded code, and the next SIGINT ended the host with SIGSEGV (SIGTERM's stayed
// too where the host handled SIGINT); each life left its display's connections (two
// descriptors under X11 and Wayland) and the GL driver's threads. A host that ends by
// exit() with the display open ends as before.
class UnloadedLeftOpen : public SharedSdl, public ::testing::WithParamInterface<UnloadedCase> {};

TEST_P(UnloadedLeftOpen, LeavesNothingRunning) {
    const UnloadedCase& c = GetParam();
    std::vector<std::string> argv = {DRELM_UNLOADED_LEFT_OPEN_PATH, library_path()};
    if (std::string(c.mode) != "exit") {
        argv.emplace_back("4");
    }
    argv.emplace_back(c.mode);
    const ChildOutcome child = run_program(argv, scaled(kDeadline));
    EXPECT_EQ(child.ending, c.ending) << child.report;
    if (std::string(c.mode) == "exit") {
        EXPECT_EQ(child.report, c.last_lines);
        return;
    }
    int numbers[4] = {-1, -1, -1, -1};
    ASSERT_EQ(std::sscanf(child.report.c_str(), "descriptors %d %d threads %d %d", &numbers[0], &numbers[1],
                          &numbers[2], &numbers[3]),
              4)
        << child.report;
    EXPECT_GE(numbers[0], 0);
    EXPECT_EQ(numbers[1], numbers[0]) << "descriptors after the first life and after the last";
    EXPECT_GE(numbers[2], 1);
    EXPECT_EQ(numbers[3], numbers[2]) << "threads after the first life and after the last";
    EXPECT_EQ(child.report.substr(child.report.find('\n') + 1), c.last_lines);
}

INSTANTIATE_FOR_DRIVER(
    DRELM_TEST_DRIVER_PREFIX, UnloadedLeftOpen,
    ::testing::Values(UnloadedCase{"TheHostHandlesSigint", "handled", "exited 0",
                                   "SIGINT: the host's handler, SIGTERM: default action\nthe host handled SIGINT\n"},
                      UnloadedCase{"SigintAtItsDefaultAction", "default", "killed by signal 2",
                                   "SIGINT: default action, SIGTERM: default action\n"},
                      UnloadedCase{"TheHostEndsByExit", "exit", "exited 0", "exiting\n"}),
    [](const ::testing::TestParamInfo<UnloadedCase>& info) { return std::string(info.param.label); });

}  // namespace
