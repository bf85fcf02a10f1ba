/*
 * Opens and closes the one SDL window with its renderer, and lets a script sleep. initSDL fills
 * the globals that the rest of the library reads and sets hasRunInit as its last step, so a failed
 * attempt leaves the display closed and can be repeated. cleanup undoes a successful opening.
 */
#include "display.h"

#include <cstdio>

#include "script_functions.h"
#include "values.h"

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Event event{};
std::int32_t width = 0;
std::int32_t height = 0;
bool hasRunInit = false;

namespace {

// Indexed by Guarded.
constexpr const char* guard_lines[] = {
    "Cannot poll event, please run !drelm:initSDL first",
    "Cannot get key, please run !drelm:initSDL first",
    "Cannot get mouse position, please run !drelm:initSDL first",
    "Cannot get window size, please run !drelm:initSDL first",
    "Cannot clear renderer, please run !drelm:initSDL first",
    "Cannot render frame, please run !drelm:initSDL first",
    "Cannot set pixel, please run !drelm:initSDL first",
    "Cannot draw line, please run !drelm:initSDL first",
    "Cannot draw rectangle, please run !drelm:initSDL first",
    "Cannot draw rectangle outline, please run !drelm:initSDL first",
    "Cannot draw circle, please run !drelm:initSDL first",
};
// Eleven lines for indices 0 to 10: a new enumerator before drawCircle without its line stops the
// build.
static_assert(std::size(guard_lines) == static_cast<std::size_t>(Guarded::drawCircle) + 1);

// SDL's error text must be read right after the failing call, before SDL_Quit resets it.
void write_sdl_failure(const char* prefix) {
    std::fputs(prefix, stdout);
    write_line(stdout, SDL_GetError());
}

}  // namespace

void write_guard_line(Guarded function) {
    write_line(stdout, guard_lines[static_cast<std::size_t>(function)]);
}

TarvelValue initSDL(TarvelValue* args, int arg_count) {
    // An open display is left as it is, whatever the arguments; 2 tells this from a failed
    // opening, 1.
    if (hasRunInit) {
        return int_result(2);
    }
    static constexpr TarvelValueType kinds[] = {TARVEL_STRING, TARVEL_INT, TARVEL_INT};
    if (!arguments_ok(args, arg_count, kinds)) {
        return failure_result();
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        write_sdl_failure("SDL could not initialize! SDL Error: ");
        return int_result(1);
    }
    // Stored before the check, so a refused size such as 0 x 480 stays here; only hasRunInit tells
    // whether a window has it.
    width = args[1].data.int_val;
    height = args[2].data.int_val;
    if (width <= 0 || height <= 0) {
        write_line(stdout, "Invalid window dimensions");
        // Each failure after SDL_Init has to shut SDL down itself, because cleanup does nothing
        // while hasRunInit is false.
        SDL_Quit();
        return int_result(1);
    }
    // A host may hand over a string record without text; SDL gets an empty title then.
    const char* title = args[0].data.string_val != nullptr ? args[0].data.string_val : "";
    if (!SDL_CreateWindowAndRenderer(title, width, height, SDL_WINDOW_OPENGL, &window, &renderer)) {
        write_sdl_failure("Window could not be created! SDL Error: ");
        SDL_Quit();
        return int_result(1);
    }
    hasRunInit = true;
    return int_result(0);
}

TarvelValue cleanup(TarvelValue*, int) {
    if (hasRunInit) {
        // The renderer draws into the window, so it goes first, and SDL itself last.
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            window = nullptr;
        }
        SDL_Quit();
        hasRunInit = false;
    }
    return int_result(0);
}

TarvelValue delay(TarvelValue* args, int arg_count) {
    if (!arguments_ok(args, arg_count, int_kinds<1>)) {
        return failure_result();
    }
    const std::int32_t milliseconds = args[0].data.int_val;
    // Refused before the unsigned cast, which would turn -1 into 4,294,967,295 ms, a sleep of
    // about 49 days.
    if (milliseconds < 0) {
        return int_result(-1);
    }
    SDL_Delay(static_cast<Uint32>(milliseconds));
    return int_result(0);
}
