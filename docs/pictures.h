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
