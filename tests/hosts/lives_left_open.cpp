// lives_left_open LIBRARY LIVES
//
// A host whose script leaves the display open, LIVES times: it loads the library, opens
// the display on the driver named by SDL_VIDEO_DRIVER, draws and presents a frame, polls,
// and unloads the library without a cleanup of the script's, so that the unloading
// (tarvel_lib_cleanup) must close the display. It links no SDL of its own, so that SDL is
// unloaded with the library as under a real host, and what a life leaves open stays open.
// Prints "descriptors N N", the open descriptors between lives after the first three and at
// the end, or one line about the first call that failed, and exits 1 then.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_library.h"
#include "open_descriptors.h"

namespace {

constexpr int kWarmUpLives = 3;

bool live_leaving_the_display_open(const std::string& path, int life) {
    HostLibrary lib(path);
    lib.init();
    for (const char* name : {"initSDL", "clearRenderer", "renderFrame", "pollEvent"}) {
        std::vector<TarvelValue> args;
        if (name == std::string("initSDL")) {
            args = {host_string("drelm left open"), host_int(64), host_int(48)};
        }
        const TarvelValue result = lib.call(name, args);
        if (result.type != TARVEL_INT || (name != std::string("pollEvent") && result.data.int_val != 0)) {
            std::printf("life %d: %s gave %s\n", life, name, describe(result).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lives_left_open LIBRARY LIVES\n");
        return 2;
    }
    const int lives = std::atoi(argv[2]);
    int descriptors_after_warm_up = -1;
    for (int life = 1; life <= kWarmUpLives + lives; ++life) {
        if (life == kWarmUpLives + 1) {
            descriptors_after_warm_up = open_descriptors();
        }
        if (!live_leaving_the_display_open(argv[1], life)) {
            return 1;
        }
    }
    std::printf("descriptors %d %d\n", descriptors_after_warm_up, open_descriptors());
    return 0;
}
