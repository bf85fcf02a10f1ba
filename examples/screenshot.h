// Saving the frame that the library's renderer holds, before it is presented.
#pragma once

#include <string>

// Reads the back buffer of the one window's renderer and writes it as an RGB PNG.
// Returns an empty string on success, otherwise what went wrong.
std::string save_screenshot(const std::string& path);
