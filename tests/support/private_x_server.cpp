#include "private_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reservation_ >= 0) {
        close(reservation_);
        unlink(("/tmp/.X11-unix/X" + number_).c_str());
    }
}

std::string PrivateXServer::start() {
    int number_pipe[2];
    if (pipe(number_pipe) != 0) {
        return "";
    }
    pid_ = fork();
    if (pid_ == 0) {
        // A case that crashes or is killed at its deadline takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(number_pipe[1], 3);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        // -noreset: otherwise the server resets when its last client leaves, and an opening
        // that comes at that moment finds no display.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen_.c_str(), "-nolisten", "tcp",
               nullptr);
        _exit(127);
    }
    close(number_pipe[1]);
    char c = 0;
    while (read(number_pipe[0], &c, 1) == 1 && c != '\n') {
        number_ += c;
    }
    close(number_pipe[0]);
    return number_.empty() ? "" : ":" + number_;
}

// Xvfb (with -displayfd) takes the first number whose abstract socket is free; bound here
// and never listened on, it refuses every connection.
void PrivateXServer::kill_and_wait() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    const std::string name = "/tmp/.X11-unix/X" + number_;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    const int reservation = socket(AF_UNIX, SOCK_STREAM, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(reservation, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        reservation_ = reservation;
    } else {
        close(reservation);
    }
}
