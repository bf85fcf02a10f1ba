// A Wayland compositor that goes away while a script draws: weston's desktop shell, where
// SDL draws the window's title bar with libdecor, on a weston of the test's own that the
// test kills with SIGKILL, as a crash does, in the middle of a frame loop in a child
// process, and starts again. SDL 3.4.18 with libdecor 0.2.5 (Debian testing and unstable)
// spun for ever in SDL_PollEvent after about half such kills, and SIGINT and SIGTERM did
// not end it (see wayland_connection.cpp). The parent kills and restarts the compositor;
// the child tells it when over a pipe, and writes its report.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "private_compositor.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr const char* kLostLine = "Display lost! The connection to the Wayland compositor is broken\n";
// The frames that a round draws before the parent may kill the compositor, and the most it
// draws: the quit event comes in the first few frames after the kill.
constexpr int kFramesBeforeKill = 30;
constexpr int kMostFrames = 3000;
constexpr auto kDeadline = 50s;

// One byte over a pipe, each way between the child and the parent.
class Signal {
public:
    Signal() {
        if (pipe(fds_) != 0) {
            ADD_FAILURE() << "no pipe";
        }
    }
    ~Signal() {
        close(fds_[0]);
        close(fds_[1]);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void give() const { (void)!write(fds_[1], "x", 1); }
    // False when nothing came in time.
    bool wait(std::chrono::milliseconds deadline) const {
        pollfd ready{fds_[0], POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, static_cast<int>(deadline.count())) == 1 && read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

class CompositorLoss : public LibraryTest {
protected:
    CompositorLoss() : LibraryTest("wayland") {}

    void SetUp() override { ASSERT_TRUE(compositor_.start()); }

    // In the child: one frame, as a script draws it.
    void draw_frame() {
        call("clearRenderer", ints({0, 0, 0x60}));
        call("drawRect", ints({0, 0, kWidth / 2, kHeight / 2, 0xC8, 0x28, 0x28}));
        call("renderFrame");
        call("delay", ints({10}));
    }

    // In the child: polls until the queue is empty; the quit event's line, or "no quit".
    std::string take_events() {
        for (int polls = 0; polls < 1000; ++polls) {
            const CallOutcome polled = call("pollEvent");
            if (polled.result == host_int(0)) {
                return polled.out + polled.err;
            }
            if (polled.result == host_int(-1)) {
                break;
            }
        }
        return "no quit";
    }

    // In the child: frames until the quit event, with frames_drawn given after the first
    // few; the quit event's line, or "no quit".
    std::string draw_until_quit(const Signal& frames_drawn) {
        for (int frame = 0; frame < kMostFrames; ++frame) {
            const std::string quit = take_events();
            if (quit != "no quit") {
                return quit;
            }
            draw_frame();
            if (frame == kFramesBeforeKill) {
                frames_drawn.give();
            }
        }
        return "no quit";
    }

    // In the child: what the calls on a lost display give, and the closing.
    void report_after_the_loss() {
        const CallOutcome polled = call("pollEvent");
        const std::string drawn = describe(call("drawRect", ints({1, 1, 4, 4, 255, 0, 0})).result);
        const std::string presented = describe(call("renderFrame").result);
        const std::string size = describe(call("getWindowSize", ints({0})).result);
        const std::string closed = describe(call("cleanup").result);
        std::printf("then pollEvent %s '%s', drawRect %s, renderFrame %s, getWindowSize %s, cleanup %s\n",
                    describe(polled.result).c_str(), (polled.out + polled.err).c_str(), drawn.c_str(),
                    presented.c_str(), size.c_str(), closed.c_str());
    }

    // In a child, which first sets its handling of the signals with set_handling: opens the
    // display and draws a few frames, then runs while_up with the compositor there and, once
    // the parent has killed the compositor, once_gone; the child's end.
    ChildOutcome across_the_loss(const std::function<void()>& set_handling, const std::function<void()>& while_up,
                                 const std::function<void()>& once_gone) {
        const Signal up_done;
        const Signal killed;
        return run_in_child(
            [&] {
                set_handling();
                open_display(kWidth, kHeight, "drelm lost compositor");
                for (int frame = 0; frame < 3; ++frame) {
                    draw_frame();
                    take_events();
                }
                while_up();
                std::fflush(stdout);
                up_done.give();
                if (killed.wait(scaled(std::chrono::milliseconds(20000)))) {
                    once_gone();
                }
            },
            scaled(kDeadline),
            [&](pid_t) {
                if (up_done.wait(scaled(std::chrono::milliseconds(20000)))) {
                    compositor_.kill_and_wait();
                    killed.give();
                }
            });
    }

    PrivateCompositor compositor_{"desktop"};
};

// Twelve kills at different moments of the loop, each followed by a new opening on the
// compositor started again: the quit event comes once, with its line, every time.
TEST_F(CompositorLoss, KilledDuringFramesGivesTheQuitEventAndANewOpeningWorks) {
    constexpr int kRounds = 12;
    const Signal frames_drawn;
    const Signal closed;
    const Signal restarted;
    const ChildOutcome child = run_in_child(
        [&] {
            for (int round = 0; round < kRounds; ++round) {
                compositor_.point_here();
                const CallOutcome opened = call("initSDL", {host_string("drelm lost compositor"), host_int(kWidth),
                                                            host_int(kHeight)});
                std::printf("round %d: initSDL %s '%s'\n", round, describe(opened.result).c_str(), opened.out.c_str());
                std::printf("quit: %s", draw_until_quit(frames_drawn).c_str());
                report_after_the_loss();
                std::fflush(stdout);
                closed.give();
                if (!restarted.wait(scaled(std::chrono::milliseconds(20000)))) {
                    return;
                }
            }
        },
        scaled(kDeadline),
        [&](pid_t) {
            for (int round = 0; round < kRounds; ++round) {
                if (!frames_drawn.wait(scaled(std::chrono::milliseconds(20000)))) {
                    return;
                }
                // Into a present, a poll or a delay, as it happens.
                std::this_thread::sleep_for(std::chrono::milliseconds(round * 37 % 200));
                compositor_.kill_and_wait();
                if (!closed.wait(scaled(std::chrono::milliseconds(20000))) || !compositor_.start()) {
                    return;
                }
                restarted.give();
            }
        });
    EXPECT_EQ(child.ending, "exited 0");
    std::string expected;
    for (int round = 0; round < kRounds; ++round) {
        expected += "round " + std::to_string(round) + ": initSDL INT 0 ''\nquit: " + kLostLine +
                    "then pollEvent INT -1 '', drawRect INT 0, renderFrame INT 0, getWindowSize INT 320, cleanup INT "
                    "0\n";
    }
    EXPECT_EQ(child.report, expected);
}

// SIGINT and SIGTERM: a quit event while the compositor is there; once it has gone, where
// SDL's Wayland code may be stuck, they end the host as they would without the library.
class CompositorLossSignal : public CompositorLoss, public ::testing::WithParamInterface<int> {};

TEST_P(CompositorLossSignal, IsAQuitEventWhileTheCompositorIsUpAndEndsTheHostOnceItIsGone) {
    const int signal_number = GetParam();
    const ChildOutcome child = across_the_loss(
        [&] { std::signal(signal_number, SIG_DFL); },
        [&] {
            raise(signal_number);
            std::printf("while the compositor is up: quit %s\n", take_events() == "" ? "event" : "missing");
        },
        [&] {
            raise(signal_number);
            std::printf("the host lived on\n");
        });
    EXPECT_EQ(child.ending, "killed by signal " + std::to_string(signal_number));
    EXPECT_EQ(child.report, "while the compositor is up: quit event\n");
}

// Under Wayland the library's handlers stand in front of SDL's while the display is open;
// cleanup leaves the default action, as SDL leaves it without them. In a child, as every
// case here: libdecor's title bar under the desktop shell leaves fontconfig's allocations
// behind, which LeakSanitizer would count at the test's end.
TEST_P(CompositorLossSignal, HasItsDefaultActionBackAfterCleanup) {
    const int signal_number = GetParam();
    const ChildOutcome child = run_in_child(
        [&] {
            std::signal(signal_number, SIG_DFL);
            for (int opening = 0; opening < 2; ++opening) {
                open_display(kWidth, kHeight, "drelm signals");
                call("cleanup");
                struct sigaction after {};
                sigaction(signal_number, nullptr, &after);
                std::printf("after cleanup %d: %s\n", opening, after.sa_handler == SIG_DFL ? "default" : "another");
            }
        },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    EXPECT_EQ(child.report, "after cleanup 0: default\nafter cleanup 1: default\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, CompositorLossSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

volatile std::sig_atomic_t host_handled = 0;

void host_handler(int) {
    host_handled = 1;
}

// A host that handles or ignores the other of the two signals itself: SDL sets its handler
// for the one sent alone, and the other does what the host had it do whether the compositor
// is up or gone, while the one sent is still a quit event, and then ends the host.
struct OtherSignalCase {
    const char* label;
    int sent;
    void (*other_handling)(int);  // host_handler or SIG_IGN
};

void PrintTo(const OtherSignalCase& c, std::ostream* os) {
    *os << c.label;
}

class CompositorLossOtherSignal : public CompositorLoss, public ::testing::WithParamInterface<OtherSignalCase> {};

TEST_P(CompositorLossOtherSignal, KeepsTheHostsHandlingOfTheOther) {
    const OtherSignalCase& c = GetParam();
    const int other = c.sent == SIGINT ? SIGTERM : SIGINT;
    const bool handled = c.other_handling == host_handler;
    // What raising the other did, where the host lived on.
    const auto raise_other = [&] {
        host_handled = 0;
        raise(other);
        return host_handled == 1 ? "handled by the host" : "ignored";
    };
    const ChildOutcome child = across_the_loss(
        [&] {
            std::signal(c.sent, SIG_DFL);
            std::signal(other, c.other_handling);
        },
        [&] {
            std::printf("while the compositor is up: the other %s", raise_other());
            std::printf(" with %s, ", take_events() == "no quit" ? "no quit event" : "a quit event");
            raise(c.sent);
            std::printf("then quit %s\n", take_events() == "" ? "event" : "missing");
        },
        [&] {
            std::printf("once it has gone: the other %s\n", raise_other());
            std::fflush(stdout);
            raise(c.sent);
            std::printf("the host lived on\n");
        });
    const std::string other_did = handled ? "handled by the host" : "ignored";
    EXPECT_EQ(child.ending, "killed by signal " + std::to_string(c.sent));
    EXPECT_EQ(child.report, "while the compositor is up: the other " + other_did +
                                " with no quit event, then quit event\nonce it has gone: the other " + other_did + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CompositorLossOtherSignal,
    ::testing::Values(OtherSignalCase{"SIGINTSentSIGTERMHandled", SIGINT, host_handler},
                      OtherSignalCase{"SIGINTSentSIGTERMIgnored", SIGINT, SIG_IGN},
                      OtherSignalCase{"SIGTERMSentSIGINTHandled", SIGTERM, host_handler},
                      OtherSignalCase{"SIGTERMSentSIGINTIgnored", SIGTERM, SIG_IGN}),
    [](const ::testing::TestParamInfo<OtherSignalCase>& info) { return std::string(info.param.label); });

}  // namespace
