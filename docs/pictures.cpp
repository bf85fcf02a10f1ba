/*
 * Builds two fixed tables of drawing calls, one for plain pictures and one for the scaled desktop.
 * Nothing is drawn here: an entry holds a canvas size, a scale and a list of function names with
 * integer arguments. Both tables go through the same helper, which puts a clear and a checkerboard
 * ahead of the shapes. Each table is built when its accessor is first called, and later calls
 * return a reference to the same one.
 */
#include "pictures.h"

#include <initializer_list>

namespace {

// Every picture starts from a faint checkerboard, drawn with setPixel like the rest, so
// that single pixels can be counted.
std::vector<PictureCall> on_checkerboard(int width, int height, std::initializer_list<PictureCall> shapes) {
    std::vector<PictureCall> calls{{"clearRenderer", {24, 26, 40}}};
    for (int y = 0; y < height; ++y) {
        // Marks the pixels where x + y is odd: row 0 starts at x = 1, row 1 at x = 0. A 12 by 8
        // canvas gets 6 a row, 48 calls in all, and (0, 0) keeps the clear colour.
        for (int x = (y + 1) % 2; x < width; x += 2) {
            calls.push_back({"setPixel", {x, y, 34, 37, 56}});
        }
    }
    // The shapes must come last, since list order is drawing order and the checkerboard would
    // otherwise cover them.
    calls.insert(calls.end(), shapes);
    return calls;
}

Picture picture(const char* name, int width, int height, int scale, std::initializer_list<PictureCall> shapes) {
    return Picture{name, width, height, scale, on_checkerboard(width, height, shapes)};
}

}  // namespace

const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all{
        picture("setPixel", 12, 8, 16,
                {{"setPixel", {5, 3, 255, 210, 120}},
                 {"setPixel", {0, 0, 120, 200, 255}},
                 {"setPixel", {11, 7, 120, 200, 255}}}),
        picture("drawLine", 32, 20, 10,
                {{"drawLine", {1, 1, 30, 1, 255, 210, 120}},
                 {"drawLine", {1, 3, 30, 18, 120, 200, 255}},
                 {"drawLine", {1, 3, 18, 18, 140, 230, 140}},
                 {"drawLine", {1, 3, 8, 18, 255, 130, 130}},
                 {"drawLine", {30, 3, 30, 18, 220, 160, 255}},
                 {"drawLine", {22, 4, 22, 4, 255, 255, 255}}}),
        picture("drawRect", 28, 14, 12,
                {{"drawRect", {2, 2, 10, 7, 255, 210, 120}},
                 {"drawRectOutline", {15, 2, 10, 7, 120, 200, 255}},
                 {"drawRect", {2, 11, 1, 1, 255, 210, 120}},
                 {"drawRectOutline", {15, 11, 1, 1, 120, 200, 255}},
                 {"drawRectOutline", {18, 11, 7, 2, 120, 200, 255}}}),
        picture("drawCircle-small", 24, 9, 16,
                {{"drawCircle", {2, 4, 1, 255, 210, 120}},
                 {"drawCircle", {8, 4, 2, 255, 210, 120}},
                 {"drawCircle", {16, 4, 3, 255, 210, 120}}}),
        picture("drawCircle-20", 44, 44, 6, {{"drawCircle", {21, 21, 20, 255, 210, 120}}}),
        picture("cut-by-the-edge", 32, 20, 10,
                {{"drawCircle", {0, 0, 7, 255, 210, 120}},
                 {"drawRect", {24, -3, 12, 9, 120, 200, 255}},
                 {"drawRectOutline", {-4, 12, 12, 12, 140, 230, 140}},
                 {"drawLine", {10, 25, 40, 5, 255, 130, 130}},
                 {"drawCircle", {24, 19, 4, 220, 160, 255}}}),
    };
    return all;
}

const std::vector<DesktopPicture>& desktop_pictures() {
    // Shared by both entries, so they differ only in name and percent; each canvas still gets its
    // own copy of the calls.
    static const std::initializer_list<PictureCall> shapes{
        {"drawCircle", {5, 6, 3, 255, 210, 120}},     {"drawRect", {11, 2, 4, 3, 120, 200, 255}},
        {"drawRectOutline", {10, 7, 8, 4, 140, 230, 140}}, {"setPixel", {17, 2, 255, 255, 255}},
        {"drawLine", {1, 11, 18, 11, 220, 160, 255}}};
    static const std::vector<DesktopPicture> all{
        {picture("desktop-150", 20, 12, 12, shapes), 150},
        {picture("desktop-200", 20, 12, 12, shapes), 200},
    };
    return all;
}
