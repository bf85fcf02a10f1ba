// Real keyboard and pointer input on the test X server that use_test_display() selected,
// or the one named by send_input_to(): keys through the XTEST extension, the pointer with
// xdotool, with a bounded wait.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int exit_code = -1;  // -1 when the tool could not start, died of a signal or ran out of time
    std::string out;
};

// Sends input to the X server x_display rather than to DISPLAY's: the Wayland tests
// drive the X server under their compositor, which they keep out of their own environment.
void send_input_to(const std::string& x_display);

// Presses and releases each key in turn, as a keyboard does: the keycode that carries the
// keysym (X's name of it, such as "a", "F1" or "Escape") on its first level goes down and up
// through XTEST, with no modifier, to the window that has the keyboard focus. Keys after the
// first follow 50 ms apart, so that a program that takes its events once a frame sees each
// in a frame of its own. A keysym on no key's first level fails the test.
void press_keys(const std::vector<std::string>& keysyms);

// Runs a tool such as xdotool, setxkbmap, swaymsg or grim with args, in the test's
// environment with DISPLAY naming the X server that input goes to, and waits at most five
// seconds for it; a tool that is still running then is killed.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args);

// run_tool for xdotool.
ToolRun run_xdotool(const std::vector<std::string>& args);

// Runs xdotool with args and reports a test failure unless it exits with 0.
void xdotool(const std::vector<std::string>& args);

// The X window id of the mapped window whose title is exactly title, or "" while there is
// none. The title is matched as a regular expression, so keep it to letters, digits and
// spaces.
std::string find_mapped_window(const std::string& title);
