// An Xvfb of a test's own, started and killed by the process that uses it, for cases that
// take the server away or need a screen unlike the shared one's.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class PrivateXServer {
public:
    // The screen as Xvfb's -screen takes it: WIDTHxHEIGHTxDEPTH; options are more of Xvfb's
    // own, such as {"-extension", "GLX"} for a server without GLX.
    explicit PrivateXServer(std::string screen = "640x480x24", std::vector<std::string> options = {})
        : screen_(std::move(screen)), options_(std::move(options)) {}
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    // Kills a server still running, and gives up its display number.
    ~PrivateXServer();

    // The display, ":N", or "" when Xvfb did not start.
    std::string start();

    // The same for a server that lets in only the clients that bring its cookie (Xvfb's
    // -auth), which the file trusted_authority() holds for every display: with XAUTHORITY
    // naming it, a client is let in as a trusted one.
    std::string start_with_access_control();
    std::string trusted_authority() const;

    // A file whose cookie lets a client into the server started with access control as an
    // untrusted one, as ssh -X does with ForwardX11Trusted no (the server shows it
    // BIG-REQUESTS and XC-MISC alone): made with `xauth generate`; "" when xauth failed.
    std::string untrusted_authority();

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
    std::vector<std::string> options_;
    // The directory of the authority files, or "".
    std::string authority_dir_;
    pid_t pid_ = -1;
    std::string number_;
    int reservation_ = -1;
};
