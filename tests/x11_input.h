// Real keyboard and pointer input for the X11 tests: xdotool, run against the test X
// server that use_test_display() selected, with a bounded wait.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;

struct ToolRun {
    int exit_code = -1;  // -1 when the tool could not start, died of a signal or ran out of time
    std::string out;
};

// Runs xdotool with args and waits at most five seconds for it; a tool that is still
// running then is killed.
ToolRun run_xdotool(const std::vector<std::string>& args);

// Runs xdotool with args and reports a test failure unless it exits with 0.
void xdotool(const std::vector<std::string>& args);

// The X window id of the mapped window whose title is exactly title, or "" while there is
// none. The title is matched as a regular expression, so keep it to letters, digits and
// spaces.
std::string find_mapped_window(const std::string& title);

// A connection of the test's own to the X server, held while this lives. Xvfb resets
// when its last client leaves and refuses connections for a moment while it does, which
// would fail the library's next initSDL after a cleanup, or right after another test
// process left. The constructor retries for up to ten seconds; open() tells whether it
// got through.
class XServerHold {
public:
    XServerHold();
    ~XServerHold();
    XServerHold(const XServerHold&) = delete;
    XServerHold& operator=(const XServerHold&) = delete;

    bool open() const { return display_ != nullptr; }

private:
    _XDisplay* display_ = nullptr;
};
