#include "private_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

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

constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr std::size_t kCookieBytes = 16;
// Xau's family of an entry that holds for every address and display number.
constexpr std::uint16_t kFamilyWild = 0xFFFF;

void put_counted(std::string& entry, const std::string& bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xFF);
    entry += bytes;
}

// An authority file of one entry in Xau's format (each field a big-endian 16-bit length
// and its bytes): a fresh cookie for every display. The server reads the cookies of its
// -auth file whatever their display, and Xlib takes a wild entry for any display.
bool write_wild_authority(const std::string& path) {
    std::string cookie(kCookieBytes, '\0');
    if (getrandom(cookie.data(), cookie.size(), 0) != static_cast<ssize_t>(cookie.size())) {
        return false;
    }
    std::string entry;
    entry += static_cast<char>(kFamilyWild >> 8);
    entry += static_cast<char>(kFamilyWild & 0xFF);
    for (const std::string& field : {std::string(), std::string(), std::string(kCookieName), cookie}) {
        put_counted(entry, field);
    }
    std::ofstream file(path, std::ios::binary);
    file << entry;
    return static_cast<bool>(file.flush());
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
    if (!authority_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(authority_dir_, ignored);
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
        std::vector<const char*> argv{"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen_.c_str(),
                                      "-nolisten", "tcp"};
        for (const std::string& option : options_) {
            argv.push_back(option.c_str());
        }
        argv.push_back(nullptr);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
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

std::string PrivateXServer::trusted_authority() const {
    return authority_dir_ + "/trusted";
}

std::string PrivateXServer::start_with_access_control() {
    std::string dir = (std::filesystem::temp_directory_path() / "drelm-xauth-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        return "";
    }
    authority_dir_ = dir;
    if (!write_wild_authority(trusted_authority())) {
        return "";
    }
    options_.insert(options_.end(), {"-auth", trusted_authority()});
    return start();
}

std::string PrivateXServer::untrusted_authority() {
    const std::string path = authority_dir_ + "/untrusted";
    const std::string display = ":" + number_;
    const std::string trusted = trusted_authority();
    const pid_t xauth = fork();
    if (xauth == 0) {
        // xauth connects with the cookie that XAUTHORITY names, and writes the new one to -f.
        setenv("XAUTHORITY", trusted.c_str(), 1);
        execlp("xauth", "xauth", "-q", "-f", path.c_str(), "generate", display.c_str(), ".", "untrusted", nullptr);
        _exit(127);
    }
    int status = 0;
    const bool made = xauth > 0 && waitpid(xauth, &status, 0) == xauth && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0 && std::filesystem::exists(path);
    return made ? path : "";
}

void PrivateXServer::stop() const {
    kill(pid_, SIGSTOP);
}
