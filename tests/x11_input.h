// Real keyboard and pointer input: xdotool, run against the test X server that
// use_test_display() selected, or the one named by send_input_to(), with a bounded wait.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int exit_code = -1;  // -1 when the tool could not start, died of a signal or ran out of time
    std::string out;
};

// Makes xdotool talk to the X server x_display rather than to DISPLAY's: the Wayland tests
// drive the X server under their compositor, which they keep out of their own environment.
void send_input_to(const std::string& x_display);

// Runs xdotool with args and waits at most five seconds for it; a tool that is still
// running then is killed.
ToolRun run_xdotool(const std::vector<std::string>& args);

// Runs xdotool with args and reports a test failure unless it exits with 0.
void xdotool(const std::vector<std::string>& args);

// The X window id of the mapped window whose title is exactly title, or "" while there is
// none. The title is matched as a regular expression, so keep it to letters, digits and
// spaces.
std::string find_mapped_window(const std::string& title);
