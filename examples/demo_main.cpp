// drelm-demo [--library PATH] [--frames N] [--screenshot FILE.png]
// drelm-demo --help | --version
//
// A night over a city, drawn by the drelm library as a Tarvel script would drive it:
// loaded through the host's loader and called only through its script functions.
// Space changes the sky, a click or F launches a firework, Escape or closing the window
// ends it. With --frames it stops by itself after N frames; with --screenshot it saves
// the last frame as a PNG.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "drelm_script.h"
#include "host_library.h"
#include "night_city.h"
#include "screenshot.h"

namespace {

constexpr const char* kTitle = "drelm demo";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrameMilliseconds = 16;
constexpr int kEscapeKey = 0x1B;
constexpr int kUsageError = 2;

// pollEvent's answers.
constexpr int kNoEvent = -1;
constexpr int kQuit = 0;
constexpr int kKeyDown = 1;
constexpr int kButtonDown = 3;
constexpr int kButtonUp = 4;
constexpr int kMouseMotion = 5;

struct Options {
    std::string library = beside_program(DRELM_LIBRARY_FROM_PROGRAM);
    std::optional<long> frames;
    std::string screenshot;
    bool help = false;
    bool version = false;
};

void print_usage(std::FILE* stream) {
    std::fputs("usage: drelm-demo [--library PATH] [--frames N] [--screenshot FILE.png]\n", stream);
}

void print_help() {
    print_usage(stdout);
    std::fputs("\n"
               "A night over a city, drawn by the drelm library through its script functions.\n"
               "Space changes the sky, a click or F launches a firework, the lantern follows the\n"
               "mouse, and Escape or closing the window ends it.\n"
               "\n"
               "  --library PATH        load the library at PATH instead of the one built or\n"
               "                        installed with this program\n"
               "  --frames N            stop by itself after N frames\n"
               "  --screenshot FILE.png save the last frame as a PNG picture\n"
               "  --help                print this help and exit\n"
               "  --version             print the version and exit\n",
               stdout);
}

// strtol gives LONG_MAX for every larger number, and says so only in errno.
std::optional<long> positive_number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || n <= 0) {
        return std::nullopt;
    }
    return n;
}

// Returns nothing after printing why the command line is not understood.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "--version") {
            options.help = option == "--help";
            options.version = option == "--version";
            return options;
        }
        if (i + 1 >= argc || (option != "--library" && option != "--frames" && option != "--screenshot")) {
            print_usage(stderr);
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (option == "--library") {
            options.library = value;
        } else if (option == "--screenshot") {
            options.screenshot = value;
        } else if (!(options.frames = positive_number(value))) {
            std::fprintf(stderr, "drelm-demo: --frames needs a positive number up to %ld, not \"%s\"\n", LONG_MAX,
                         value);
            return std::nullopt;
        }
    }
    return options;
}

Point mouse_position(const DrelmScript& drelm) {
    return {static_cast<float>(drelm.getMousePos(0)), static_cast<float>(drelm.getMousePos(1))};
}

// Takes every pending event; false once the user asked to leave.
bool handle_events(const DrelmScript& drelm, NightCity& scene) {
    bool going_on = true;
    for (int event = drelm.pollEvent(); event != kNoEvent; event = drelm.pollEvent()) {
        if (event == kQuit) {
            going_on = false;
        } else if (event == kKeyDown) {
            const int key = drelm.getLastKey();
            if (key == kEscapeKey) {
                going_on = false;
            }
            scene.key_pressed(key);
        } else if (event == kButtonDown) {
            scene.pointer_clicked(mouse_position(drelm));
        } else if (event == kButtonUp || event == kMouseMotion) {
            scene.pointer_moved(mouse_position(drelm));
        }
    }
    return going_on;
}

// The script's frame loop. The frame in which the user leaves is still drawn, so that
// --screenshot also works when the window is closed by hand.
int run(const DrelmScript& drelm, const Options& options) {
    NightCity scene(drelm.getWindowSize(0), drelm.getWindowSize(1));
    for (long frame = 1;; ++frame) {
        const bool going_on = handle_events(drelm, scene);
        scene.advance();
        scene.draw(drelm);
        const bool last = !going_on || (options.frames && frame >= *options.frames);
        if (last && !options.screenshot.empty()) {
            const std::string error = save_screenshot(options.screenshot);
            if (!error.empty()) {
                std::fprintf(stderr, "drelm-demo: %s\n", error.c_str());
                return 1;
            }
        }
        drelm.renderFrame();
        if (last) {
            return 0;
        }
        drelm.delay(kFrameMilliseconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        return kUsageError;
    }
    if (options->help) {
        print_help();
        return 0;
    }
    if (options->version) {
        std::printf("drelm-demo (drelm) %s\n", DRELM_VERSION_STRING);
        return 0;
    }
    try {
        HostLibrary library(options->library);
        library.init();
        const DrelmScript drelm(library);
        // On failure the library has already written its own line.
        if (!drelm.initSDL(kTitle, kWidth, kHeight)) {
            return 1;
        }
        const int status = run(drelm, *options);
        drelm.cleanup();
        return status;
    } catch (const HostLoadError& error) {
        std::fprintf(stderr, "drelm-demo: %s\n", error.what());
        return 1;
    } catch (const ScriptError& error) {
        // Unloading the library has closed the window.
        std::fprintf(stderr, "drelm-demo: %s\n", error.what());
        return 1;
    }
}
