// A weston of a test's own, started and killed by the process that uses it, for cases that
// take the compositor away (see fixtures/weston.sh): its X11 back end on an Xvfb of its own,
// an output of 640x480.
#pragma once

#include <string>

class PrivateCompositor {
public:
    // SHELL as weston.sh takes it: kiosk or desktop.
    explicit PrivateCompositor(std::string shell);
    PrivateCompositor(const PrivateCompositor&) = delete;
    PrivateCompositor& operator=(const PrivateCompositor&) = delete;
    // Stops what is still running, and removes its state.
    ~PrivateCompositor();

    // Starts weston (again, after a kill, on a socket of another name) and points the
    // library's next opening at it. False, with a test failure, when it did not start.
    bool start();

    // Points the library's next opening at the weston started last, in this process or
    // another: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SDL_VIDEO_DRIVER, and no DISPLAY.
    void point_here() const;

    // Kills weston as a crash does (SIGKILL) and waits until it has gone, its clients'
    // connections closed.
    void kill_and_wait();

private:
    std::string shell_;
    std::string state_;
};
