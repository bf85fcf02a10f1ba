// failed_openings LIBRARY ROUNDS
//
// A host that loads the library, fails to open the display (an unknown video driver),
// cleans up and unloads it ROUNDS times, then opens a real display on the driver named
// by SDL_VIDEO_DRIVER, draws a frame and closes it. Whatever a failed opening leaves
// behind adds up over the rounds, since SDL is unloaded with the library each time.
// It links no SDL of its own for that reason. Prints one line per problem and exits 1
// on the first; exits 0 after "opened after N failed openings".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host_library.h"

namespace {

bool fail_to_open(const std::string& path, int round) {
    HostLibrary lib(path);
    lib.init();
    const TarvelValue opened = lib.call("initSDL", {host_string("drelm failed opening"), host_int(64), host_int(48)});
    lib.call("cleanup");
    if (opened.type != TARVEL_INT || opened.data.int_val != 1) {
        std::printf("round %d: initSDL gave %s, not INT 1\n", round, describe(opened).c_str());
        return false;
    }
    return true;
}

bool open_and_draw(const std::string& path) {
    HostLibrary lib(path);
    lib.init();
    for (const char* name : {"initSDL", "clearRenderer", "renderFrame", "cleanup"}) {
        const TarvelValue result = name == std::string("initSDL")
                                       ? lib.call(name, {host_string("drelm after failures"), host_int(64), host_int(48)})
                                       : lib.call(name);
        if (result.type != TARVEL_INT || result.data.int_val != 0) {
            std::printf("%s gave %s, not INT 0\n", name, describe(result).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: failed_openings LIBRARY ROUNDS\n");
        return 2;
    }
    const std::string path = argv[1];
    const int rounds = std::atoi(argv[2]);
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    const std::string working_driver = driver != nullptr ? driver : "";
    setenv("SDL_VIDEO_DRIVER", "no-such-driver", 1);
    for (int round = 1; round <= rounds; ++round) {
        if (!fail_to_open(path, round)) {
            return 1;
        }
    }
    setenv("SDL_VIDEO_DRIVER", working_driver.c_str(), 1);
    if (!open_and_draw(path)) {
        return 1;
    }
    std::printf("opened after %d failed openings\n", rounds);
    return 0;
}
