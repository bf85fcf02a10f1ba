/*
 * Takes a picture in three steps, finding the renderer, reading its pixels back as RGB and
 * encoding them, and turns the first step that fails into the returned text.
 */
#include "screenshot.h"

#include <SDL3/SDL.h>
#include <png.h>

namespace {

// The demo reaches the library's renderer through SDL itself: the library opens one
// window, and the demo runs in the same process with the same SDL.
SDL_Renderer* only_renderer() {
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    // With no window or several, the choice would be ambiguous, so the result is null.
    SDL_Renderer* renderer = windows != nullptr && count == 1 ? SDL_GetRenderer(windows[0]) : nullptr;
    // Frees just the array; the windows stay with SDL.
    SDL_free(windows);
    return renderer;
}

// The caller owns the returned surface; null means that reading, scaling or converting failed.
SDL_Surface* read_rgb_frame(SDL_Renderer* renderer, int scale) {
    SDL_Surface* frame = SDL_RenderReadPixels(renderer, nullptr);
    SDL_Surface* scaled = frame != nullptr && scale != 1
                              ? SDL_ScaleSurface(frame, frame->w * scale, frame->h * scale, SDL_SCALEMODE_NEAREST)
                              : frame;
    SDL_Surface* rgb = scaled != nullptr ? SDL_ConvertSurface(scaled, SDL_PIXELFORMAT_RGB24) : nullptr;
    // At scale 1 both pointers name one surface, which must be destroyed only once.
    if (scaled != frame) {
        SDL_DestroySurface(scaled);
    }
    SDL_DestroySurface(frame);
    return rgb;
}

std::string write_png(const std::string& path, const SDL_Surface& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rgb.w);
    image.height = static_cast<png_uint_32>(rgb.h);
    image.format = PNG_FORMAT_RGB;
    // The pitch gives the row stride, since rows may carry padding beyond width * 3 bytes.
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.pixels, rgb.pitch, nullptr) == 0) {
        return "cannot write " + path + ": " + image.message;
    }
    return "";
}

}  // namespace

std::string save_screenshot(const std::string& path, int scale) {
    SDL_Renderer* renderer = only_renderer();
    if (renderer == nullptr) {
        return "no window with a renderer to read from";
    }
    SDL_Surface* rgb = read_rgb_frame(renderer, scale);
    if (rgb == nullptr) {
        return std::string("cannot read the frame back: ") + SDL_GetError();
    }
    std::string error = write_png(path, *rgb);
    // Released before returning, whether or not the write succeeded.
    SDL_DestroySurface(rgb);
    return error;
}
