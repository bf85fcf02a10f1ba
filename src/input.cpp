#include <cstdint>

#include "canvas.h"
#include "display_state.h"
#include "script_functions.h"
#include "values.h"
#include "wayland_connection.h"
#include "x11_connection.h"

namespace {

struct EventCode {
    Uint32 type = 0;
    std::int32_t code = 0;
};

// What pollEvent answers for each SDL event type; every type not listed is 6.
constexpr EventCode event_codes[] = {
    {SDL_EVENT_QUIT, 0},
    {SDL_EVENT_KEY_DOWN, 1},
    {SDL_EVENT_KEY_UP, 2},
    {SDL_EVENT_MOUSE_BUTTON_DOWN, 3},
    {SDL_EVENT_MOUSE_BUTTON_UP, 4},
    {SDL_EVENT_MOUSE_MOTION, 5},
};
constexpr std::int32_t kOtherEvent = 6;

std::int32_t classify(Uint32 type) {
    for (const EventCode& entry : event_codes) {
        if (entry.type == type) {
            return entry.code;
        }
    }
    return kOtherEvent;
}

TarvelValue pick(std::int32_t selector, std::int32_t horizontal, std::int32_t vertical) {
    switch (selector) {
        case 0:
            return int_result(horizontal);
        case 1:
            return int_result(vertical);
        default:
            return int_result(-1);
    }
}

struct Quantities {
    std::int32_t horizontal;
    std::int32_t vertical;
};

// The steps that getMousePos and getWindowSize share: guard, argument checks, the 0-or-1
// selector. `measure` gives the two quantities once the checks have passed, whatever the
// selector.
template <typename Measure>
TarvelValue select_quantity(Guarded function, const TarvelValue* args, int arg_count, Measure measure) {
    if (!display_open(function)) {
        return int_result(-1);
    }
    if (!arguments_ok(args, arg_count, int_kinds<1>)) {
        return failure_result();
    }
    const std::int32_t selector = args[0].data.int_val;
    const Quantities quantities = measure();
    return pick(selector, quantities.horizontal, quantities.vertical);
}

// What the script gets once its display is lost: the event of a closed window.
TarvelValue give_quit_event() {
    event = SDL_Event{};
    event.type = SDL_EVENT_QUIT;
    return int_result(classify(event.type));
}

}  // namespace

TarvelValue pollEvent(TarvelValue*, int) {
    if (!display_open(Guarded::pollEvent)) {
        return int_result(-1);
    }
    if (!compositor_connection_broken() && SDL_PollEvent(&event)) {
        // SDL's Wayland driver makes a quit event of its own where its pump finds the
        // connection gone: that is the one that the loss is reported with. With SDL 3.4 one
        // came once with the socket hung up and libwayland's mark not yet set (1 of 12
        // kills on Debian unstable), so the socket is looked at too, at this rare event.
        if (event.type == SDL_EVENT_QUIT && compositor_lost_now()) {
            report_lost_display();
        }
        return int_result(classify(event.type));
    }
    // The queue is empty; but a display that is lost, found so in SDL_PollEvent itself or
    // earlier, first gives one quit event.
    return report_lost_display() ? give_quit_event() : int_result(-1);
}

TarvelValue getLastKey(TarvelValue*, int) {
    if (!display_open(Guarded::getLastKey)) {
        return int_result(-1);
    }
    if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) {
        return int_result(static_cast<std::int32_t>(event.key.key));
    }
    return int_result(-1);
}

TarvelValue getMousePos(TarvelValue* args, int arg_count) {
    return select_quantity(Guarded::getMousePos, args, arg_count, [] {
        float x = 0.0f;
        float y = 0.0f;
        SDL_GetMouseState(&x, &y);
        window_to_canvas(x, y);
        // The conversion truncates toward zero: 99.75 gives 99, -0.5 gives 0.
        return Quantities{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    });
}

TarvelValue getWindowSize(TarvelValue* args, int arg_count) {
    return select_quantity(Guarded::getWindowSize, args, arg_count, [] { return Quantities{width, height}; });
}
