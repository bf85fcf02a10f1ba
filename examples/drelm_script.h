// The library's script functions as a Tarvel script sees them: each method makes one
// "!drelm:NAME" call through the host's loader with integer and string values.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host_library.h"

struct Rgb {
    int r;
    int g;
    int b;
};

// A call that gave the failure result; the library has already said why.
class ScriptError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every method but initSDL throws ScriptError when its call fails.
class DrelmScript {
public:
    explicit DrelmScript(const HostLibrary& library) : library_(library) {}

    // True when the display opened (INT 0); otherwise the library has said why.
    bool initSDL(const char* title, int width, int height) const;
    int pollEvent() const;
    int getLastKey() const;
    int getMousePos(int selector) const;
    int getWindowSize(int selector) const;
    void clearRenderer(Rgb colour) const;
    void setPixel(int x, int y, Rgb colour) const;
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour) const;
    void drawRect(int x, int y, int w, int h, Rgb colour) const;
    void drawRectOutline(int x, int y, int w, int h, Rgb colour) const;
    void drawCircle(int cx, int cy, int radius, Rgb colour) const;
    void renderFrame() const;
    void delay(int milliseconds) const;
    void cleanup() const;

private:
    std::int32_t call_ints(const char* name, std::vector<TarvelValue>&& args) const;

    const HostLibrary& library_;
};
