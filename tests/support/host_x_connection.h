// A host's own connection to an X server, with error handlers of its own that write to
// standard output, beside the library's. Kept apart from the tests because Xlib's macros
// (None, Bool, ...) clash with gtest's names.
#pragma once

#include <cstddef>

// Opens the connection to the display and sets the process's error handler and I/O error
// handler to the host's: the first writes "host's error handler: error N", the second
// "host's I/O error handler" and ends the process with _exit(3). False when it cannot open.
bool open_host_connection(const char* display);

// From then on the host's I/O error handler writes "host's I/O error handler returns" and
// returns, whereupon libX11 calls the broken connection's exit handler.
void let_host_io_error_handler_return();

// A request that the server answers with BadWindow, waited for.
void make_protocol_error_on_host_connection();
// The same on another connection (an X11 Display*), such as SDL's.
void make_protocol_error_on(void* display);

// Waits for the server to answer the host's connection: with the server gone, that finds
// the connection broken.
void sync_host_connection();

// The size of the record that libX11 allocates for each connection in XOpenDisplay and
// frees in XCloseDisplay.
std::size_t x_connection_record_size();
