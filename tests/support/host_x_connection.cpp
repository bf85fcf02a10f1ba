/*
 * Keeps one Xlib connection in host_display, provokes errors on it or on a connection passed in,
 * and prints a line from whichever handler Xlib calls; the functions that use host_display need
 * open_host_connection to have succeeded first.
 */
#include "host_x_connection.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <unistd.h>

#include <cstdio>

namespace {

Display* host_display = nullptr;

// No client is given this id: the server answers BadWindow.
constexpr Window kNoSuchWindow = 0x1fffffff;

int host_error_handler(Display*, XErrorEvent* error) {
    std::printf("host's error handler: error %d\n", error->error_code);
    std::fflush(stdout);
    return 0;
}

int host_io_error_handler(Display*) {
    std::printf("host's I/O error handler\n");
    // _exit does not flush stdio, so without this the line would be lost whenever stdout is
    // buffered to a file or pipe.
    std::fflush(stdout);
    _exit(3);
}

int returning_io_error_handler(Display*) {
    std::printf("host's I/O error handler returns\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

bool open_host_connection(const char* display) {
    host_display = XOpenDisplay(display);
    if (host_display == nullptr) {
        return false;
    }
    XSetErrorHandler(host_error_handler);
    XSetIOErrorHandler(host_io_error_handler);
    return true;
}

void make_protocol_error_on(void* display) {
    auto* connection = static_cast<Display*>(display);
    XMapWindow(connection, kNoSuchWindow);
    // XMapWindow only queues the request; the round trip makes the error handler run before this
    // returns.
    XSync(connection, False);
}

void make_protocol_error_on_host_connection() {
    make_protocol_error_on(host_display);
}

void sync_host_connection() {
    XSync(host_display, False);
}

void let_host_io_error_handler_return() {
    XSetIOErrorHandler(returning_io_error_handler);
}

std::size_t x_connection_record_size() {
    return sizeof(struct _XDisplay);
}
