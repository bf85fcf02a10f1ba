// A paint program: hold a mouse button down and move to draw, click a colour in the
// palette along the top to pick it, press C to clear the canvas. Every drawing and input
// call goes through drelm's script functions.
//
//   plugin=$(pkg-config --variable=plugin drelm)
//   c++ -std=c++17 $(pkg-config --cflags drelm) -DDRELM_PLUGIN="\"$plugin\"" paint.cpp -o paint -ldl
//   ./paint [--frames N]
//
// Escape or closing the window ends it; with --frames it ends by itself after N frames.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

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

struct Colour {
    int r, g, b;
};

const Colour palette[] = {{20, 20, 20}, {220, 40, 40}, {40, 160, 60}, {40, 80, 220}, {240, 200, 30}};
const int swatch = 32;  // the palette's squares, side by side at the top left

// A drawn piece of a stroke: from the last pointer position to the next.
struct Segment {
    int x1, y1, x2, y2;
    Colour colour;
};

struct Canvas {
    std::vector<Segment> segments;
    int colour = 0;
    bool pen_down = false;
    int x = 0, y = 0;
};

// A button press on the palette picks its colour; anywhere else it puts the pen down.
void press(Canvas& canvas) {
    if (canvas.y < swatch && canvas.x < swatch * static_cast<int>(std::size(palette))) {
        canvas.colour = canvas.x / swatch;
    } else {
        canvas.pen_down = true;
    }
}

void move(Canvas& canvas, int x, int y) {
    if (canvas.pen_down) {
        canvas.segments.push_back({canvas.x, canvas.y, x, y, palette[canvas.colour]});
    }
    canvas.x = x;
    canvas.y = y;
}

// Takes every waiting event; false when the window was closed or Escape pressed.
bool handle_events(Canvas& canvas) {
    for (int event = call("pollEvent"); event != -1; event = call("pollEvent")) {
        const int key = event == 1 ? call("getLastKey") : 0;
        if (event == 0 || key == 27) {
            return false;
        }
        if (key == 'c') {
            canvas.segments.clear();
        } else if (event == 3) {
            press(canvas);
        } else if (event == 4) {
            canvas.pen_down = false;
        } else if (event == 5) {
            move(canvas, call("getMousePos", {0}), call("getMousePos", {1}));
        }
    }
    return true;
}

// The renderer keeps no picture from one frame to the next, so every frame draws the
// whole canvas again.
void draw(const Canvas& canvas) {
    call("clearRenderer", {250, 248, 240});
    for (const Segment& s : canvas.segments) {
        call("drawLine", {s.x1, s.y1, s.x2, s.y2, s.colour.r, s.colour.g, s.colour.b});
        call("drawCircle", {s.x2, s.y2, 2, s.colour.r, s.colour.g, s.colour.b});
    }
    for (int i = 0; i < static_cast<int>(std::size(palette)); ++i) {
        const Colour& c = palette[i];
        call("drawRect", {i * swatch, 0, swatch, swatch, c.r, c.g, c.b});
    }
    call("drawRectOutline", {canvas.colour * swatch, 0, swatch, swatch, 255, 255, 255});
    call("renderFrame");
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = frame_limit(argc, argv);
    if (!load_drelm() || !open_window("Paint", 480, 360)) {
        return 1;
    }
    Canvas canvas;
    for (int frame = 0; frame != frames && handle_events(canvas); ++frame) {
        draw(canvas);
        call("delay", {16});
    }
    call("cleanup");
    return 0;
}
