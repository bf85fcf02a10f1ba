#include "real_input.h"

#include <thread>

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
