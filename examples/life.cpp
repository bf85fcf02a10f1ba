// Conway's game of life on a 40 by 30 board whose edges wrap around: a glider, a blinker
// and a block to start with, one generation a frame. Space pauses and resumes, a click
// brings a cell to life or ends it, C clears the board. Every drawing and input call
// goes through drelm's script functions.
//
//   plugin=$(pkg-config --variable=plugin drelm)
//   c++ -std=c++17 $(pkg-config --cflags drelm) -DDRELM_PLUGIN="\"$plugin\"" life.cpp -o life -ldl
//   ./life [--frames N]
//
// Escape or closing the window ends it; with --frames it ends by itself after N frames.
#include <dlfcn.h>

#include <array>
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

const int columns = 40, rows = 30, cell = 8;  // cell: the side of a cell in pixels

using Board = std::array<std::array<bool, columns>, rows>;

Board starting_board() {
    Board board{};
    for (auto [x, y] : {std::array{2, 1}, {3, 2}, {1, 3}, {2, 3}, {3, 3},  // a glider, heading down and right
                        {30, 5}, {31, 5}, {32, 5},                         // a blinker
                        {30, 20}, {31, 20}, {30, 21}, {31, 21}}) {         // a block
        board[y][x] = true;
    }
    return board;
}

int neighbours(const Board& board, int x, int y) {
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            count += (dx != 0 || dy != 0) && board[(y + dy + rows) % rows][(x + dx + columns) % columns];
        }
    }
    return count;
}

// A live cell with two or three live neighbours lives on; a dead one with three comes alive.
Board next_generation(const Board& board) {
    Board next{};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int n = neighbours(board, x, y);
            next[y][x] = n == 3 || (n == 2 && board[y][x]);
        }
    }
    return next;
}

struct Game {
    Board board = starting_board();
    bool paused = false;
};

// Takes every waiting event; false when the window was closed or Escape pressed.
bool handle_events(Game& game) {
    for (int event = call("pollEvent"); event != -1; event = call("pollEvent")) {
        const int key = event == 1 ? call("getLastKey") : 0;
        if (event == 0 || key == 27) {
            return false;
        }
        if (key == ' ') {
            game.paused = !game.paused;
        } else if (key == 'c') {
            game.board = Board{};
        } else if (event == 3) {
            bool& clicked = game.board[call("getMousePos", {1}) / cell][call("getMousePos", {0}) / cell];
            clicked = !clicked;
        }
    }
    return true;
}

void draw(const Board& board) {
    call("clearRenderer", {12, 12, 20});
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            if (board[y][x]) {
                call("drawRect", {x * cell, y * cell, cell - 1, cell - 1, 120, 230, 140});
            }
        }
    }
    call("renderFrame");
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = frame_limit(argc, argv);
    if (!load_drelm() || !open_window("Game of life", columns * cell, rows * cell)) {
        return 1;
    }
    Game game;
    for (int frame = 0; frame != frames && handle_events(game); ++frame) {
        draw(game.board);
        if (!game.paused) {
            game.board = next_generation(game.board);
        }
        call("delay", {100});  // ten generations a second
    }
    call("cleanup");
    return 0;
}
