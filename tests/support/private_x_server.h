// An Xvfb of a test's own, started and killed by the process that uses it, for cases that
// take the server away or need a screen unlike the shared one's.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

class PrivateXServer {
public:
    // The screen as Xvfb's -screen takes it: WIDTHxHEIGHTxDEPTH.
    explicit PrivateXServer(std::string screen = "640x480x24") : screen_(std::move(screen)) {}
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    // Kills a server still running, and gives up its display number.
    ~PrivateXServer();

    // The display, ":N", or "" when Xvfb did not start.
    std::string start();

    // Kills the server as a crash does, waits until it has gone, and keeps its display number
    // taken, from before the kill until this object goes: a server that another test starts
    // meanwhile would take the number, and the script's next opening would reach that server.
    // The connections to the killed server break; new ones to its display are refused.
    void kill_and_wait();

    // Stops the server as SIGSTOP does (Ctrl-Z in its terminal, a debugger): its
    // connections stay open, and it answers nothing on them until it is killed.
    void stop() const;

private:
    std::string screen_;
    pid_t pid_ = -1;
    std::string number_;
    int reservation_ = -1;
};
