// The pictures of the drawing functions in docs/pictures/: each a small window drawn by
// script calls alone, scaled up so that every pixel shows as a square.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureCall {
    std::string function;
    std::vector<std::int32_t> args;
};

struct Picture {
    std::string name;  // the file is name.png, and the window's title is name
    int width;
    int height;
    int scale;  // each window pixel becomes scale x scale pixels of the picture
    std::vector<PictureCall> calls;
};

const std::vector<Picture>& pictures();

// The same canvas as a Wayland desktop scaled to 150 % and to 200 % shows it, each pixel
// of the screen enlarged to a square of canvas.scale: drawn under kwin_wayland by
// tests/fractional_scale_test.cpp, which compares the committed files with what kwin shows
// and, where they differ, writes what it showed beside the test's other files.
struct DesktopPicture {
    Picture canvas;
    int percent;
};

const std::vector<DesktopPicture>& desktop_pictures();
