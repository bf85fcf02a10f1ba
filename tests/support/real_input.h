// Event polling the way a script does it, for the tests that send real input through a
// display server, X11 or Wayland.
#pragma once

#include <chrono>
#include <string>
#include <vector>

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

    // In the child: one call that should give 0 silently; a line for each one that does not.
    void expect_zero(const char* name, std::vector<TarvelValue> args = {});
    // Polls until SDL has the pointer at x, y in the window's points: false when it is not
    // there by `until`.
    bool pointer_reaches(float x, float y, std::chrono::steady_clock::time_point until);
    // getMousePos, with the pointer over canvas pixel x, y: "" when it gives that pixel,
    // otherwise " over canvas pixel x,y: " and what it gave, with a ";".
    std::string mouse_pos_mismatch(int x, int y);
};
