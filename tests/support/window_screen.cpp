#include "window_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "x11_input.h"
#include "x11_window_area.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kShowLimit = 15s;

}  // namespace

void WindowScreenTest::SetUp() {
    const std::string x_display = use_test_display();
    ASSERT_FALSE(x_display.empty());
    screen_state_ = std::getenv("DRELM_XVFB_STATE");
    send_input_to(x_display);
}

void WindowScreenTest::open_canvas(int w, int h, const char* title) {
    open_display(w, h, title);
    canvas_width_ = w;
    canvas_height_ = h;
    SDL_HideCursor();
}

Box WindowScreenTest::window_box() const {
    WindowArea area;
    if (!x11_window_area(library_window(), area)) {
        ADD_FAILURE() << "the X server does not say where the window is";
    }
    return Box{area.x, area.y, area.x + area.width - 1, area.y + area.height - 1};
}

std::string WindowScreenTest::x_window_id() {
    return std::to_string(
        SDL_GetNumberProperty(SDL_GetWindowProperties(library_window()), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
}

bool WindowScreenTest::wait_for_window_size(int w, int h) {
    const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
    while (true) {
        drain();
        const Box window = window_box();
        if ((window.width() == w && window.height() == h) || Clock::now() >= deadline) {
            return window.width() == w && window.height() == h;
        }
        std::this_thread::sleep_for(20ms);
    }
}

void WindowScreenTest::draw_scene() {
    call("clearRenderer", ints({0, 0, 0x60}));
    call("drawRect", ints({0, 0, (canvas_width_ + 1) / 2, (canvas_height_ + 1) / 2, 0xC8, 0x28, 0x28}));
    call("renderFrame");
}

std::string WindowScreenTest::picture() {
    return wait_for_scene([this] { return read_x_screen(screen_state_); }, window_box(), canvas_width_, canvas_height_,
                          Clock::now() + scaled(kShowLimit), [this] {
                              drain();
                              draw_scene();
                          });
}

// SDL 3.2 under X11 keeps the pointer's focus on a window that the pointer left
// while another client grabbed it, as a window manager may while it changes a window's
// state. When the pointer then comes back in one jump, SDL takes the EnterNotify's
// position as the last one known and drops the motion to it as no motion: SDL_GetMouseState
// keeps the old position until the pointer moves again. To see it, grab the pointer from a
// second X client, warp it out of the window, ungrab, and warp it back in. The pointer
// therefore reaches each spot from the pixel beside it, inside the window.
bool WindowScreenTest::point_at(const Box& window, int x, int y) {
    const Clock::time_point deadline = Clock::now() + scaled(kShowLimit);
    const int beside_x = x > window.left ? x - 1 : x + 1;
    xdotool({"mousemove", std::to_string(beside_x), std::to_string(y)});
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    return pointer_reaches(static_cast<float>(x - window.left), static_cast<float>(y - window.top), deadline);
}

std::string WindowScreenTest::pointer() {
    const Box window = window_box();
    const Box canvas = letterboxed(canvas_width_, canvas_height_, window);
    // A scaled edge of the canvas may lie a fraction of a screen pixel from the one
    // computed here.
    const bool scaled_canvas = canvas.width() != canvas_width_ || canvas.height() != canvas_height_;
    const double tolerance = scaled_canvas ? 1.0 : 0.0;
    const std::vector<std::pair<int, int>> spots{{canvas.left + canvas.width() / 3, canvas.top + canvas.height() / 3},
                                                 {canvas.right, canvas.bottom}};
    std::string wrong;
    for (const auto& [x, y] : spots) {
        if (!point_at(window, x, y)) {
            wrong += " the pointer did not reach " + std::to_string(x) + "," + std::to_string(y) + ";";
            continue;
        }
        const double expected_x = std::trunc(static_cast<double>(x - canvas.left) * canvas_width_ / canvas.width());
        const double expected_y = std::trunc(static_cast<double>(y - canvas.top) * canvas_height_ / canvas.height());
        const int got_x = call("getMousePos", ints({0})).result.data.int_val;
        const int got_y = call("getMousePos", ints({1})).result.data.int_val;
        if (std::abs(got_x - expected_x) > tolerance || std::abs(got_y - expected_y) > tolerance) {
            wrong += " at " + std::to_string(x) + "," + std::to_string(y) + " on the screen: " + std::to_string(got_x) +
                     "," + std::to_string(got_y) + " instead of " + std::to_string(static_cast<int>(expected_x)) + "," +
                     std::to_string(static_cast<int>(expected_y)) + ";";
        }
    }
    return wrong.empty() ? "as expected" : wrong;
}
