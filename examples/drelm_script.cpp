/*
 * Turns typed C++ calls into named script calls on the host library. Each method packs its
 * numbers, and its colour if it has one, into a list of values in the order the script function
 * takes them. All but initSDL go through call_ints, which checks the kind of the result and throws
 * on failure, so callers of the drawing methods need no checks of their own. The object holds only
 * a reference to the library, which must outlive it.
 */
#include "drelm_script.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace {

void append_colour(std::vector<TarvelValue>& args, Rgb colour) {
    args.push_back(host_int(colour.r));
    args.push_back(host_int(colour.g));
    args.push_back(host_int(colour.b));
}

// The colour comes last: setPixel at (5, 3) in {255, 210, 120} passes the five values 5, 3, 255,
// 210, 120.
std::vector<TarvelValue> ints_then_colour(std::initializer_list<int> numbers, Rgb colour) {
    std::vector<TarvelValue> args;
    for (int n : numbers) {
        args.push_back(host_int(n));
    }
    append_colour(args, colour);
    return args;
}

}  // namespace

// A result's kind comes before its value: the failure result, which answers wrong
// arguments, has kind TARVEL_FAILURE and int_val 0, and that 0 would read as success (or
// as the quit event).
std::int32_t DrelmScript::call_ints(const char* name, std::vector<TarvelValue>&& args) const {
    const TarvelValue result = library_.call(name, std::move(args));
    if (result.type != TARVEL_INT) {
        throw ScriptError(std::string(name) + " failed");
    }
    return result.data.int_val;
}

bool DrelmScript::initSDL(const char* title, int width, int height) const {
    const TarvelValue opened = library_.call("initSDL", {host_string(title), host_int(width), host_int(height)});
    // A failure result and a nonzero answer both give false here instead of an exception, so the
    // caller decides how to end.
    return opened.type == TARVEL_INT && opened.data.int_val == 0;
}

int DrelmScript::pollEvent() const {
    return call_ints("pollEvent", {});
}

int DrelmScript::getLastKey() const {
    return call_ints("getLastKey", {});
}

int DrelmScript::getMousePos(int selector) const {
    return call_ints("getMousePos", {host_int(selector)});
}

int DrelmScript::getWindowSize(int selector) const {
    return call_ints("getWindowSize", {host_int(selector)});
}

void DrelmScript::clearRenderer(Rgb colour) const {
    // With no numbers in front, only the three colour values are passed.
    call_ints("clearRenderer", ints_then_colour({}, colour));
}

void DrelmScript::setPixel(int x, int y, Rgb colour) const {
    call_ints("setPixel", ints_then_colour({x, y}, colour));
}

void DrelmScript::drawLine(int x1, int y1, int x2, int y2, Rgb colour) const {
    call_ints("drawLine", ints_then_colour({x1, y1, x2, y2}, colour));
}

void DrelmScript::drawRect(int x, int y, int w, int h, Rgb colour) const {
    call_ints("drawRect", ints_then_colour({x, y, w, h}, colour));
}

void DrelmScript::drawRectOutline(int x, int y, int w, int h, Rgb colour) const {
    call_ints("drawRectOutline", ints_then_colour({x, y, w, h}, colour));
}

void DrelmScript::drawCircle(int cx, int cy, int radius, Rgb colour) const {
    call_ints("drawCircle", ints_then_colour({cx, cy, radius}, colour));
}

void DrelmScript::renderFrame() const {
    call_ints("renderFrame", {});
}

void DrelmScript::delay(int milliseconds) const {
    call_ints("delay", {host_int(milliseconds)});
}

void DrelmScript::cleanup() const {
    call_ints("cleanup", {});
}
