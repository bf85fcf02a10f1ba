// A window on an X server that something outside the script resizes while it is open (a
// window manager, xdotool), and what the server's screen then shows of its canvas: the
// tests run in a child process and report one line for each step.
#pragma once

#include <chrono>
#include <string>

#include "real_input.h"
#include "screen_picture.h"

class WindowScreenTest : public RealInputTest {
protected:
    WindowScreenTest() : RealInputTest("x11") {}

    void SetUp() override;

    // In the child: opens a canvas of w x h with the title and hides the pointer, which the
    // X server would draw into the screen that is read back.
    void open_canvas(int w, int h, const char* title);
    // The window's drawable area on the screen, as the X server gives it.
    Box window_box() const;
    // The window's X id, as xdotool and wmctrl take it.
    static std::string x_window_id();
    // Polls, as a script does, until the X server gives the window w x h, or the time is up.
    bool wait_for_window_size(int w, int h);
    // Draws the scene (the canvas's top left quarter in ink on the background) until the
    // screen shows it letterboxed in the window's area, or the time is up: "as expected", or
    // what it shows.
    std::string picture();
    // getMousePos with the pointer at a spot inside the canvas and at its far corner:
    // "as expected", or what it gave.
    std::string pointer();

    int canvas_width_ = 0;
    int canvas_height_ = 0;

private:
    bool point_at(const Box& window, int x, int y);
    void draw_scene();
    std::string screen_state_;
};
