/*
 * Starts and stops a compositor through a shell script and finds it again through the socket and
 * pid files in state_, a directory made by the constructor and removed by the destructor; a
 * successful start() rereads the socket name and points the environment at it.
 */
#include "private_compositor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "support.h"

// See private_x_server.cpp.
extern "C" {
#include <sys/pidfd.h>
}

namespace {

int run_fixture(const std::string& command) {
    return std::system(command.c_str());
}

}  // namespace

PrivateCompositor::PrivateCompositor(std::string shell) : shell_(std::move(shell)) {
    std::string state = ::testing::TempDir() + "drelm-compositor-XXXXXX";
    // mkdtemp replaces the X's in place; on failure state_ stays empty, which start() and the
    // destructor take as nothing to work with.
    if (mkdtemp(state.data()) != nullptr) {
        state_ = state;
    }
}

PrivateCompositor::~PrivateCompositor() {
    if (state_.empty()) {
        return;
    }
    run_fixture("bash " DRELM_WESTON_FIXTURE " stop " + state_ + " >/dev/null 2>&1");
    std::error_code ignored;
    std::filesystem::remove_all(state_, ignored);
}

bool PrivateCompositor::start() {
    if (state_.empty() || run_fixture("bash " DRELM_WESTON_FIXTURE " start " + state_ + " " DRELM_WAYLAND_PROBE
                                      " 640x480 " + shell_ + " >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "weston with its " << shell_ << " shell did not start";
        return false;
    }
    point_here();
    return true;
}

void PrivateCompositor::point_here() const {
    std::string socket;
    std::ifstream(state_ + "/socket") >> socket;
    setenv("SDL_VIDEO_DRIVER", "wayland", 1);
    setenv("XDG_RUNTIME_DIR", (state_ + "/runtime").c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    unsetenv("DISPLAY");
}

// weston is no child of this process (the fixture starts it on its own session), so its end
// is waited for on a pidfd, which becomes readable once it has ended.
void PrivateCompositor::kill_and_wait() {
    pid_t pid = 0;
    std::ifstream(state_ + "/pid") >> pid;
    // A pid file that cannot be read leaves pid at 0, and kill with 0 would signal this process's
    // own group, so that case ends here. Opened before the kill, the pidfd still refers to weston
    // after its number is free again.
    const int pidfd = pid > 0 ? pidfd_open(pid, 0) : -1;
    if (pidfd < 0) {
        ADD_FAILURE() << "no weston to kill";
        return;
    }
    kill(pid, SIGKILL);
    pollfd ended{pidfd, POLLIN, 0};
    poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(scaled(std::chrono::seconds(10))).count()));
    close(pidfd);
}
