/*
 * Gets the window's size and the screen position of its top left pixel from Xlib, over SDL's own X
 * connection.
 */
#include "x11_window_area.h"

#include <X11/Xlib.h>

bool x11_window_area(SDL_Window* window, WindowArea& area) {
    const SDL_PropertiesID properties = SDL_GetWindowProperties(window);
    auto* display = static_cast<Display*>(SDL_GetPointerProperty(properties, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
    const auto x_window = static_cast<Window>(SDL_GetNumberProperty(properties, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
    XWindowAttributes attributes{};
    Window child = 0;
    // The order matters: a missing display property gives null and stops here, and the translation
    // needs the root window that XGetWindowAttributes fills in.
    if (display == nullptr || XGetWindowAttributes(display, x_window, &attributes) == 0 ||
        !XTranslateCoordinates(display, x_window, attributes.root, 0, 0, &area.x, &area.y, &child)) {
        return false;
    }
    area.width = attributes.width;
    area.height = attributes.height;
    return true;
}
