// Event polling the way a script does it, for the tests that send real input through a
// display server, X11 or Wayland.
#pragma once

#include <chrono>

#include "support.h"

inline constexpr int kNoEvent = -1;
inline constexpr int kOtherEvent = 6;
// What next_input gives when no input event came in time.
inline constexpr int kTimedOut = -2;

class RealInputTest : public LibraryTest {
protected:
    using LibraryTest::LibraryTest;

    // One pollEvent; it never writes anything while the display is open.
    int poll();
    // Takes events until the queue is empty.
    void drain();
    // Polls until an event other than a window event (6) is taken and returns its code, or
    // kTimedOut. Input arrives asynchronously, and SDL may end a poll loop at its sentinel
    // right after a drain, so empty answers are waited through.
    int next_input();
};
