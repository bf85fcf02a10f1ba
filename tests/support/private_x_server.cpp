#include "private_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

// glibc's <sys/pidfd.h> (2.36 of Debian 12 to 2.43 of unstable) declares pidfd_open and
// pidfd_getfd without C linkage: included bare in C++, they fail to link ("undefined
// reference to `pidfd_open(int, unsigned int)'").
extern "C" {
#include <sys/pidfd.h>
}

namespace {

// A copy of the server's end of a client's connection has the name too, but is not listening.
bool is_listening_on(int socket, const sockaddr_un& wanted, socklen_t wanted_length) {
    int listening = 0;
    socklen_t listening_size = sizeof listening;
    sockaddr_un address{};
    socklen_t length = sizeof address;
    return getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_size) == 0 && listening == 1 &&
           getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && length == wanted_length &&
           std::memcmp(&address, &wanted, length) == 0;
}

// A copy of the running server's listening socket on "@/tmp/.X11-unix/XN", the abstract
// name of its display; -1, with errno set, when none could be taken.
int take_listening_socket(pid_t server, const std::string& number) {
    const std::string name = "/tmp/.X11-unix/X" + number;
    sockaddr_un wanted{};
    wanted.sun_family = AF_UNIX;
    name.copy(wanted.sun_path + 1, sizeof wanted.sun_path - 2);
    const auto wanted_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int pidfd = pidfd_open(server, 0);
    if (pidfd < 0) {
        return -1;
    }
    int taken = -1;
    errno = ENOENT;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(server) + "/fd", error)) {
        const int copy = pidfd_getfd(pidfd, std::stoi(entry.path().filename().string()), 0);
        if (copy < 0) {
            continue;
        }
        if (is_listening_on(copy, wanted, wanted_length)) {
            taken = copy;
            break;
        }
        // Kept, a copy of a client's connection would keep it open after the server's death.
        close(copy);
    }
    close(pidfd);
    return taken;
}

}  // namespace

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reservation_ >= 0) {
        // The dead server's socket file goes while the number is still held: once it is free,
        // the file may be another server's.
        unlink(("/tmp/.X11-unix/X" + number_).c_str());
        close(reservation_);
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

// A server started with -displayfd takes the first number whose abstract name it can bind,
// and keeps no lock file (Xorg's -displayfd turns its locking off), so the number stays taken
// only while the name stays bound. The server's own listening socket, taken before the kill,
// keeps it bound through the server's death; shut down, it refuses every connection, as a
// dead server's socket does.
void PrivateXServer::kill_and_wait() {
    reservation_ = take_listening_socket(pid_, number_);
    if (reservation_ >= 0) {
        shutdown(reservation_, SHUT_RDWR);
    } else {
        std::fprintf(stderr,
                     "PrivateXServer: no copy of the listening socket of :%s (%s); another server may take the "
                     "number\n",
                     number_.c_str(), std::strerror(errno));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void PrivateXServer::stop() const {
    kill(pid_, SIGSTOP);
}
