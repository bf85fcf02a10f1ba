// A ball bouncing off the edges of the window: one step a frame, each frame paced by
// delay, every drawing and input call made through drelm's script functions.
//
//   plugin=$(pkg-config --variable=plugin drelm)
//   c++ -std=c++17 $(pkg-config --cflags drelm) -DDRELM_PLUGIN="\"$plugin\"" bouncing_ball.cpp -o bouncing_ball -ldl
//   ./bouncing_ball [--frames N]
//
// Escape or closing the window ends it; with --frames it ends by itself after N frames.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <drelm/tarvel.h>

namespace {

// The host's part, as the Tarvel interpreter plays it: load drelm, register its
// functions, then call them by name the way a script's !drelm:NAME(...) does.
// (See drelm(3), the guide for host authors.)
TarvelGetFunctionFunction get_function = nullptr;

bool load_drelm() {
    void* library = dlopen(DRELM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    reinterpret_cast<TarvelLibInitFunction>(dlsym(library, "tarvel_lib_init"))();
    get_function = reinterpret_cast<TarvelGetFunctionFunction>(dlsym(library, "tarvel_get_function"));
    return true;
}

// A result's kind comes before its value: the failure result, which answers wrong
// arguments, has kind TARVEL_FAILURE and int_val 0, and that 0 would read as success (or
// as the quit event). The library has already said what was wrong, so the program stops,
// as a script stops at an error.
int value_of(const char* name, const TarvelValue& result) {
    if (result.type != TARVEL_INT) {
        std::fprintf(stderr, "%s failed\n", name);
        std::exit(1);
    }
    return result.data.int_val;
}

int call(const char* name, std::initializer_list<int> numbers = {}) {
    TarvelValue args[8] = {};
    int count = 0;
    for (int n : numbers) {
        args[count].type = TARVEL_INT;
        args[count++].data.int_val = n;
    }
    return value_of(name, reinterpret_cast<TarvelScriptFunction>(get_function(name))(args, count));
}

bool open_window(const char* title, int width, int height) {
    TarvelValue args[3] = {};
    args[0].type = TARVEL_STRING;
    args[0].data.string_val = title;
    args[1].type = args[2].type = TARVEL_INT;
    args[1].data.int_val = width;
    args[2].data.int_val = height;
    return value_of("initSDL", reinterpret_cast<TarvelScriptFunction>(get_function("initSDL"))(args, 3)) == 0;
}

// -1 for no limit.
int frame_limit(int argc, char** argv) {
    return argc == 3 && std::strcmp(argv[1], "--frames") == 0 ? std::atoi(argv[2]) : -1;
}

// pollEvent gives 0 when the window is closed and 1 when a key goes down; 27 is Escape.
bool quit_asked() {
    for (int event = call("pollEvent"); event != -1; event = call("pollEvent")) {
        if (event == 0 || (event == 1 && call("getLastKey") == 27)) {
            return true;
        }
    }
    return false;
}

// One coordinate of the ball moved by its speed, turned back at 0 and at the far edge.
void bounce(int& position, int& speed, int radius, int size) {
    position += speed;
    if (position < radius || position > size - 1 - radius) {
        speed = -speed;
        position += 2 * speed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = frame_limit(argc, argv);
    if (!load_drelm() || !open_window("Bouncing ball", 320, 240)) {
        return 1;
    }
    const int radius = 12;
    int x = 60, y = 40, speed_x = 3, speed_y = 2;
    for (int frame = 0; frame != frames && !quit_asked(); ++frame) {
        bounce(x, speed_x, radius, call("getWindowSize", {0}));
        bounce(y, speed_y, radius, call("getWindowSize", {1}));
        call("clearRenderer", {16, 24, 48});
        call("drawCircle", {x, y, radius, 255, 140, 0});
        call("renderFrame");
        call("delay", {16});  // about 60 frames a second
    }
    call("cleanup");
    return 0;
}
