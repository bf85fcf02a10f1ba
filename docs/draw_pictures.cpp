// drelm-pictures DIRECTORY
//
// Draws the pictures of docs/pictures.cpp with the drelm library, headless, and writes
// each as DIRECTORY/NAME.png.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_library.h"
#include "pictures.h"
#include "screenshot.h"

namespace {

// Wraps a picture's plain numbers in the host's integer values, keeping their order, since script
// functions take their arguments by position.
std::vector<TarvelValue> ints(const std::vector<std::int32_t>& values) {
    std::vector<TarvelValue> args;
    for (std::int32_t value : values) {
        args.push_back(host_int(value));
    }
    return args;
}

// The first thing that went wrong, or an empty string.
std::string draw(const HostLibrary& library, const Picture& picture, const std::string& path) {
    // The described result holds both kind and value, so one comparison with "INT 0" rejects a
    // failure result as well as any other number.
    const std::string opened = describe(library.call(
        "initSDL", {host_string(picture.name.c_str()), host_int(picture.width), host_int(picture.height)}));
    if (opened != "INT 0") {
        return "initSDL answers " + opened;
    }
    for (const PictureCall& call : picture.calls) {
        const std::string answer = describe(library.call(call.function.c_str(), ints(call.args)));
        if (answer != "INT 0") {
            // Once the window is open, each way out of this function calls cleanup, so that the
            // next picture can open a window of its own size.
            library.call("cleanup");
            return call.function + " answers " + answer;
        }
    }
    // The picture is saved while the window is still open, and any error is held back until
    // cleanup has run.
    std::string error = save_screenshot(path, picture.scale);
    library.call("cleanup");
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: drelm-pictures DIRECTORY\n", stderr);
        return 2;
    }
    // Set before the library is loaded and initSDL runs, so that SDL finds it when choosing a
    // video driver; the 1 replaces a value already in the environment.
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    try {
        HostLibrary library(DRELM_LIBRARY_PATH);
        library.init();
        for (const Picture& picture : pictures()) {
            const std::string path = std::string(argv[1]) + "/" + picture.name + ".png";
            const std::string error = draw(library, picture, path);
            if (!error.empty()) {
                std::fprintf(stderr, "drelm-pictures: %s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
        }
    } catch (const HostLoadError& error) {
        std::fprintf(stderr, "drelm-pictures: %s\n", error.what());
        return 1;
    }
    return 0;
}
