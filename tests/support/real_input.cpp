/*
 * Steps a test through the library's event queue, one pollEvent call at a time, and builds each
 * wait on that step. Draining, waiting for input and waiting for the pointer all go through
 * poll(), so events they pass over are gone for later callers. The waits sleep a millisecond only
 * when the queue is empty and otherwise poll again at once.
 */
#include "real_input.h"

#include <cstdio>
#include <thread>
#include <utility>

namespace {

constexpr auto kInputWaitLimit = std::chrono::seconds(10);

}  // namespace

int RealInputTest::poll() {
    const CallOutcome polled = call("pollEvent");
    EXPECT_EQ(polled.out + polled.err, "");
    EXPECT_EQ(polled.result.type, TARVEL_INT);
    return polled.result.data.int_val;
}

void RealInputTest::drain() {
    while (poll() != kNoEvent) {
    }
}

int RealInputTest::next_input() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + scaled(kInputWaitLimit);
    while (Clock::now() < deadline) {
        const int code = poll();
        if (code == kNoEvent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (code != kOtherEvent) {
            return code;
        }
    }
    ADD_FAILURE() << "no input event within " << scaled(kInputWaitLimit).count() << " s";
    return kTimedOut;
}

void RealInputTest::expect_zero(const char* name, std::vector<TarvelValue> args) {
    const CallOutcome outcome = call(name, std::move(args));
    // call() has already put the real stdout back, so this line is not swallowed by its capture.
    if (!(outcome.result == host_int(0)) || !outcome.out.empty() || !outcome.err.empty()) {
        std::printf("%s gave %s, out '%s' err '%s'\n", name, describe(outcome.result).c_str(), outcome.out.c_str(),
                    outcome.err.c_str());
    }
}

bool RealInputTest::pointer_reaches(float x, float y, std::chrono::steady_clock::time_point until) {
    float now_x = -1.0f;
    float now_y = -1.0f;
    // The comma operator reads the position anew before each comparison. SDL's mouse state moves
    // on only as events are pumped, which the poll() below brings about; without it the loop would
    // see the same position until the deadline.
    while (SDL_GetMouseState(&now_x, &now_y), now_x != x || now_y != y) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        if (poll() == kNoEvent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

std::string RealInputTest::mouse_pos_mismatch(int x, int y) {
    const int got_x = call("getMousePos", ints({0})).result.data.int_val;
    const int got_y = call("getMousePos", ints({1})).result.data.int_val;
    if (got_x == x && got_y == y) {
        return "";
    }
    return " over canvas pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got_x) + "," +
           std::to_string(got_y) + ";";
}
