// Saving the frame that the library's renderer holds, before it is presented.
#pragma once

#include <string>

// Reads the back buffer of the one window's renderer and writes it as an RGB PNG, each
// pixel as a square of scale x scale. Returns an empty string on success, otherwise what
// went wrong.
std::string save_screenshot(const std::string& path, int scale = 1);
