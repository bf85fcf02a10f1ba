/*
 * Captures what a call prints, points the process at a test display server and reads rendered
 * frames back, so that tests can compare a call's result, its output and its pixels. The fixture
 * loads the library once, and each call through it runs inside its own capture. The display
 * helpers only change the environment, so they have to run before SDL's video starts. Frames come
 * from SDL's own window list and need no handle from the library.
 */
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>

CapturedOutput::CapturedOutput() {
    // Text still buffered belongs to the old destination; flushed after the dup2 calls it would
    // turn up in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 1; fd <= 2; ++fd) {
        files_[fd - 1] = std::tmpfile();
        saved_[fd - 1] = dup(fd);
        dup2(fileno(files_[fd - 1]), fd);
    }
}

CapturedOutput::~CapturedOutput() {
    finish();
}

void CapturedOutput::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Descriptors 1 and 2 must still point at the files here, or buffered text would escape to the
    // restored streams.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        dup2(saved_[i], i + 1);
        close(saved_[i]);
        // The redirected descriptor shares this file's offset, which stands after the last byte
        // written, so reading has to go back to the start.
        std::rewind(files_[i]);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, files_[i])) > 0) {
            text_[i].append(buffer, n);
        }
        std::fclose(files_[i]);
    }
}

// Asking for either text ends the capture of both streams; anything printed later goes to the real
// ones.
const std::string& CapturedOutput::out() {
    finish();
    return text_[0];
}

const std::string& CapturedOutput::err() {
    finish();
    return text_[1];
}

bool operator==(const TarvelValue& a, const TarvelValue& b) {
    return a.type == b.type && a.data.int_val == b.data.int_val;
}

void PrintTo(const TarvelValue& value, std::ostream* os) {
    *os << describe(value);
}

TarvelValue failure_value() {
    TarvelValue value{};
    value.type = static_cast<TarvelValueType>(2);
    return value;
}

std::string library_path() {
    return DRELM_LIBRARY_PATH;
}

std::string use_test_display() {
    const char* state = std::getenv("DRELM_XVFB_STATE");
    std::string display;
    if (state != nullptr) {
        // A file that cannot be read leaves the string empty and so ends in the same failure as an
        // unset variable.
        std::ifstream(std::string(state) + "/display") >> display;
    }
    if (display.empty()) {
        ADD_FAILURE() << "no test X server: run this test through CTest, which starts one";
        return display;
    }
    setenv("DISPLAY", display.c_str(), 1);
    return display;
}

std::string use_test_compositor() {
    const char* state = std::getenv("DRELM_WESTON_STATE");
    std::string socket;
    std::string x_display;
    if (state != nullptr) {
        std::ifstream(std::string(state) + "/socket") >> socket;
        std::ifstream(std::string(state) + "/xvfb/display") >> x_display;
    }
    if (socket.empty() || x_display.empty()) {
        ADD_FAILURE() << "no test compositor: run this test through CTest, which starts one";
        return "";
    }
    setenv("XDG_RUNTIME_DIR", (std::string(state) + "/runtime").c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    // Without DISPLAY an X client cannot find the server by itself, so a test that needs it uses
    // the returned name.
    unsetenv("DISPLAY");
    return x_display;
}

LibraryTest::LibraryTest(const char* video_driver) {
    // Set before the library is loaded and initialised, so that SDL finds the choice when its
    // video starts.
    setenv("SDL_VIDEO_DRIVER", video_driver, 1);
    lib_ = std::make_unique<HostLibrary>(library_path());
    lib_->init();
}

CallOutcome LibraryTest::call(const char* name, std::vector<TarvelValue> args) {
    CapturedOutput output;
    const TarvelValue result = lib_->call(name, args);
    return {result, output.out(), output.err()};
}

// A failed ASSERT leaves only this function; the calling test runs on unless it checks for a fatal
// failure.
void LibraryTest::open_display(int w, int h, const char* title) {
    const CallOutcome opened = call("initSDL", {host_string(title), host_int(w), host_int(h)});
    ASSERT_EQ(opened.result, host_int(0)) << opened.out;
    ASSERT_EQ(opened.out, "");
    ASSERT_EQ(opened.err, "");
}

std::string Frame::mask(const std::function<bool(std::uint32_t)>& selected) const {
    std::string text;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            text += selected(at(x, y)) ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

std::size_t Frame::count(std::uint32_t colour) const {
    std::size_t n = 0;
    for (std::uint32_t p : pixels) {
        n += p == colour;
    }
    return n;
}

std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
}

Frame read_frame() {
    Frame frame;
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    if (windows == nullptr || count != 1) {
        SDL_free(windows);
        ADD_FAILURE() << "expected exactly one window, found " << count;
        return frame;
    }
    SDL_Renderer* renderer = SDL_GetRenderer(windows[0]);
    // Frees the array alone; the window and its renderer stay alive.
    SDL_free(windows);
    SDL_Surface* read = renderer != nullptr ? SDL_RenderReadPixels(renderer, nullptr) : nullptr;
    SDL_Surface* surface = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA8888) : nullptr;
    SDL_DestroySurface(read);
    if (surface == nullptr) {
        ADD_FAILURE() << "cannot read the frame back: " << SDL_GetError();
        return frame;
    }
    frame.width = surface->w;
    frame.height = surface->h;
    for (int y = 0; y < surface->h; ++y) {
        // Rows are pitch bytes apart, which may be more than four times the width. Each word has
        // red in its top byte, the layout rgba() builds: opaque red is 0xFF0000FF in both.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        frame.pixels.insert(frame.pixels.end(), row, row + surface->w);
    }
    SDL_DestroySurface(surface);
    return frame;
}
