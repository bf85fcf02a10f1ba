// unloaded_left_open LIBRARY LIVES handled|default
// unloaded_left_open LIBRARY exit
//
// A host that forgets tarvel_lib_cleanup. With LIVES: it loads the library, opens the
// display on the driver named by SDL_VIDEO_DRIVER, draws and presents a frame, polls, and
// unloads the library with the display open, LIVES times; then it sends itself SIGINT,
// which it handles itself (handled) or leaves at its default action (default), which ends
// it. It links no SDL of its own, so that SDL is unloaded with the library as under a real
// host. Prints "descriptors N N threads N N", the open descriptors and the threads after
// the first life and after the last, then "SIGINT: ..., SIGTERM: ..." with what the
// process has for the two signals, and "the host handled SIGINT" once its handler ran.
// With exit: it opens the display and ends by exit() with it open, after "exiting". On the
// first call that fails it prints one line about it and exits 1.
#include <dirent.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_library.h"
#include "open_descriptors.h"

namespace {

volatile std::sig_atomic_t handled = 0;

void handle_sigint(int) {
    handled = 1;
}

int threads() {
    DIR* listing = opendir("/proc/self/task");
    if (listing == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(listing)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(listing);
    return count;
}

bool open_and_draw(const HostLibrary& lib, int life) {
    for (const char* name : {"initSDL", "clearRenderer", "renderFrame", "pollEvent"}) {
        std::vector<TarvelValue> args;
        if (std::strcmp(name, "initSDL") == 0) {
            args = {host_string("drelm unloaded open"), host_int(64), host_int(48)};
        }
        const TarvelValue result = lib.call(name, args);
        if (result.type != TARVEL_INT || (std::strcmp(name, "pollEvent") != 0 && result.data.int_val != 0)) {
            std::printf("life %d: %s gave %s\n", life, name, describe(result).c_str());
            return false;
        }
    }
    return true;
}

void forget_library_cleanup() {}

// One life that ends with the display open: HostLibrary's unloading calls this host's
// tarvel_lib_cleanup, which does nothing.
bool live_and_unload_open(const std::string& path, int life) {
    HostLibrary lib(path);
    lib.lib_cleanup = forget_library_cleanup;
    lib.init();
    return open_and_draw(lib, life);
}

std::string action_of(int signal_number) {
    struct sigaction action {};
    sigaction(signal_number, nullptr, &action);
    if (action.sa_handler == SIG_DFL) {
        return "default action";
    }
    return action.sa_handler == handle_sigint ? "the host's handler" : "another handler";
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A host that ends by exit() with the display open holds what the display holds until its
// very end, where LeakSanitizer looks for leaks. With Mesa 26 (Debian testing and unstable)
// it counts as lost there two allocations of libEGL_mesa (368 and 32 bytes) and what of the
// driver hangs off them, which older Mesa keeps reachable to the end. What an open display
// holds is in use then anyway, so the check is off for this host.
bool leak_check_at_the_end_off = false;

extern "C" int __lsan_is_turned_off() {
    return leak_check_at_the_end_off ? 1 : 0;
}
#endif

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[3] : argc == 3 ? argv[2] : "";
    if (mode == "exit") {
        // std::exit leaves lib as it is: neither its destructor nor dlclose runs.
        const HostLibrary lib(argv[1]);
        lib.init();
        if (!open_and_draw(lib, 1)) {
            return 1;
        }
        std::printf("exiting\n");
        std::fflush(stdout);
#if defined(__SANITIZE_ADDRESS__)
        leak_check_at_the_end_off = true;
#endif
        std::exit(0);
    }
    if (argc != 4 || (mode != "handled" && mode != "default")) {
        std::fprintf(stderr, "usage: unloaded_left_open LIBRARY LIVES handled|default\n"
                             "       unloaded_left_open LIBRARY exit\n");
        return 2;
    }
    if (mode == "handled") {
        std::signal(SIGINT, handle_sigint);
    }
    const int lives = std::atoi(argv[2]);
    int descriptors_after_first = -1;
    int threads_after_first = -1;
    for (int life = 1; life <= lives; ++life) {
        if (!live_and_unload_open(argv[1], life)) {
            return 1;
        }
        if (life == 1) {
            descriptors_after_first = open_descriptors();
            threads_after_first = threads();
        }
    }
    std::printf("descriptors %d %d threads %d %d\n", descriptors_after_first, open_descriptors(),
                threads_after_first, threads());
    std::printf("SIGINT: %s, SIGTERM: %s\n", action_of(SIGINT).c_str(), action_of(SIGTERM).c_str());
    std::fflush(stdout);
    std::raise(SIGINT);
    if (handled == 1) {
        std::printf("the host handled SIGINT\n");
    }
    return 0;
}
